#pragma once
// What the host and the plug-in both know of each other, spelled once: the names of the
// environment variables the host sets for the station, the application properties the
// station publishes for the host's service, and the version of what DBSync hands over.
// The host includes nothing else of the station.
#include <array>
#include <cstdint>

namespace contract {

/// The version of what crosses DBSync: the connection object the host hands over (the
/// database layer's interface) and the arguments around it. Bumped with any change to
/// either; the host passes its own in DBSync's first argument, the plug-in writes its own
/// into the third, and each side refuses the other's on a mismatch.
inline constexpr std::uint32_t kVersaoAbi = 1;

// The host's settings for a headless run, as environment variables.
inline constexpr char kAmbienteLinhaSemJanela[] = "STATION_HEADLESS_LINE";
inline constexpr char kAmbienteCaixasSemJanela[] = "STATION_HEADLESS_BOXES";
inline constexpr char kAmbienteLogMaxMb[] = "STATION_LOG_MAX_MB";
inline constexpr char kAmbienteLogDias[] = "STATION_LOG_DIAS";
inline constexpr char kAmbienteMapaPortas[] = "STATION_COM_MAP";

/// How a headless run ended (an int): the host's exit code.
inline constexpr char kPropriedadeSaidaSemJanela[] = "station.headlessExitCode";
/// Exit codes of a headless run: 0 after a stop by signal or the box count.
inline constexpr int kSaidaParouComErro = 1;       // the station stopped by itself (set-up fault)
inline constexpr int kSaidaLinhaDesconhecida = 2;  // the line is not one of the user's

/// The run's state, as properties of the application object (main thread): the line is
/// up and waiting for boxes; the reader thread exists; when the box in hand began
/// (steady-clock ms, 0 while waiting); the run is stopping.
inline constexpr char kPropriedadePronta[] = "station.headlessReady";
inline constexpr char kPropriedadeLeitor[] = "station.headlessReaderAlive";
inline constexpr char kPropriedadeCaixaDesde[] = "station.headlessBoxSince";
inline constexpr char kPropriedadeParando[] = "station.headlessStopping";
/// The line's connection: the conveyor connected to the station's server, the packing
/// machine's server reached, the PLC's OPC session up with the handshake in sync; for a
/// reader-and-scale line, the reader thread runs.
inline constexpr char kPropriedadeConectada[] = "station.headlessLineConnected";
/// The OPC link's figures (process-wide): reconnections after an outage, the channel's
/// security (1 none, 2 signed, 3 signed and encrypted, 0 unknown), and the last read's
/// round trip in microseconds.
inline constexpr char kPropriedadeReconexoesOPC[] = "station.headlessOpcReconnects";
inline constexpr char kPropriedadeSegurancaOPC[] = "station.headlessOpcSecurity";
inline constexpr char kPropriedadeIdaVoltaOPC[] = "station.headlessOpcRoundTripUs";
/// Who the run is, for the plant's dashboards: a map of "linha" (the line's id), "estacao"
/// (the workstation's name) and "enlace" (how the line reaches the station: "opc", "tcp" or
/// "serial").
inline constexpr char kPropriedadeIdentidade[] = "station.headlessIdentity";
/// The plant database's link: the session up as the last statement found it, and the lost
/// sessions opened again.
inline constexpr char kPropriedadeBancoConectado[] = "station.headlessDatabaseUp";
inline constexpr char kPropriedadeReconexoesBanco[] = "station.headlessDatabaseReconnects";
/// The last read of the plant server's clock: the station's clock minus the server's and
/// the read's round trip, in microseconds (absent until the first read).
inline constexpr char kPropriedadeDiferencaRelogioUs[] = "station.headlessClockOffsetUs";
inline constexpr char kPropriedadeIdaVoltaBancoUs[] = "station.headlessDatabaseRoundTripUs";

/// The run's box figures (any thread), a map of "caixas" (outcome -> count: "aceita" or
/// the error code), "duracaoBaldes" (cumulative counts per kLimitesDuracao bound, seconds,
/// plus the total), "duracaoSoma" (s), "etiquetasImpressas", "etiquetasFalhas",
/// "etiquetasDevidas" (boxes recorded whose label has not printed yet), "errosBanco",
/// "ultimaCaixa" (epoch s, 0: none yet), "pesagensInstaveis" (line id -> weighing windows
/// that closed on readings none of which weighed the box as a stable weight), "faltasGs1"
/// (GS1 faults of the box labels sent), "versao" (bumped by every change).
inline constexpr char kPropriedadeMetricas[] = "station.headlessMetrics";
inline constexpr std::array<double, 8> kLimitesDuracao{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

}  // namespace contract
