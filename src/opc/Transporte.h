#pragma once
// What libWTClient needs of a way to reach a PLC's tags: the OPC UA client or the
// tag protocol of the simulator. One connection owns one transport and serialises
// the calls on it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace opc {

struct LeituraTag {
    std::string texto;
    bool vazio = false;
    int64_t instante = 0;  // file time
    int qualidade = 0;
};

class Transporte {
public:
    virtual ~Transporte() = default;

    /// Refused: the server answered and will not take this client as configured (a name it
    /// does not serve, a login or policy it refuses); asking again changes nothing.
    /// Inalcancavel: not there now (stopped, restarting, busy, the network down); try later.
    /// Rebaixada: what answered offered less security than the server is held to, maybe
    /// someone else in its place; try later, the real server may answer then.
    enum class Abertura { Aberta, Recusada, Inalcancavel, Rebaixada };
    /// Connects (again).
    virtual Abertura abre() = 0;
    virtual void fecha() = 0;

    virtual std::optional<int32_t> contaItens() = 0;
    virtual std::optional<std::string> nomeItem(int32_t indice) = 0;

    enum class Existe { Sim, Nao, Falha };
    /// Whether the server has the tag; on Sim, referencia is what le and escreve take.
    virtual Existe procura(const std::string& tag, std::string& referencia) = 0;
    virtual std::optional<LeituraTag> le(const std::string& referencia) = 0;
    /// Several tags at once, as one request where the server allows it; each value or
    /// nothing. Read one by one, the first failure ends the reading: a silent server would
    /// otherwise cost a timeout per tag.
    virtual std::vector<std::optional<LeituraTag>> le(const std::vector<std::string>& referencias) {
        std::vector<std::optional<LeituraTag>> r(referencias.size());
        for (std::size_t i = 0; i < referencias.size(); ++i)
            if (!(r[i] = le(referencias[i]))) break;
        return r;
    }
    virtual bool escreve(const std::string& referencia, const std::string& texto) = 0;

    /// Mudou: the server told of a change of the tag's value (the first wait tells of the
    /// value there is); Calada: nothing changed within about esperaMs; Falha: the link
    /// failed; SemAviso: this server does not tell of changes, the caller reads instead.
    enum class Aviso { Mudou, Calada, Falha, SemAviso };

    /// Counts the sessions opened with the server so far. A new one may be a restarted
    /// server (or PLC) with its tags back at their initial values: what the client wrote
    /// before is to be written again.
    virtual uint64_t sessoes() const = 0;
    virtual Aviso aguarda(const std::string& /*referencia*/, int /*esperaMs*/) { return Aviso::SemAviso; }

    /// The channel's security mode (1 None, 2 signed, 3 signed and encrypted; 0 where the
    /// protocol has none; -1 while connecting again is refused as a downgrade) and, on None,
    /// why and how to commission the server (else empty).
    virtual int modoSeguranca(std::string& /*aviso*/) const { return 0; }
};

}  // namespace opc
