// Loading a workstation's device parameters.
#include "devices/U_RotinaBalanca.h"

#include "platform/db/Query.h"

#include <QLocale>
#include <cmath>

namespace devices {
namespace {

// Item columns that fall back to the station's column of the same name.
const char* const kItemSenaoEstacao[] = {
    "ARMAZENA_BUFFER", "PORTA", "SLEEP", "CARACTER_ESTAB", "CARACTER_ZERADA", "MASCARA_STRING_PESO",
    "UTILIZA_ESTABILIZACAO_BALANCA", "TAMANHO_STRING", "NUMERO_DECIMAIS", "INICIO_STRING", "FIM_STRING",
    "POSICOES_PESO", "POSICOES_ESTAB", "QUANTIDADE_VERIFICACAO_PESO", "VARIACAO_VERIFICACAO_PESO",
    "BITS_SEGUNDOS", "BITS_DADOS", "BITS_PARADA", "PARIDADE", "CONTROLE_FLUXO", "INTERVALO_PESO",
    "SOMENTE_PESO_ESTAVEL", "TEXTO_SOBRECARGA"};

// Item columns that fall back to the scale model's.
const char* const kItemSenaoModelo[] = {"FORMA_ENVIO_PESO", "POSICAO_INICIO_SEQ_PESAGEM", "TAMANHO_SEQ_PESAGEM"};

const char* const kItem[] = {"ID_PARAMETRO_BALANCA_ITEM", "COMANDO_LEITURA_BALANCA", "PROTOCOLO_CAPTURA_PESO",
                             "COMUNICACAO", "IP", "IP_PORTA", "DETECTAR_PORTA_SERIAL"};

const char* const kEstacao[] = {
    "ID_PARAMETRO_BALANCA", "UTILIZA_ESTABILIZACAO_BALANCAO", "PORTA_LEITOR", "TIPO_LEITOR",
    "STRING_INICIO_LEITOR", "STRING_FIM_LEITOR", "BITS_SEGUNDOS_LEITOR", "BITS_DADOS_LEITOR",
    "BITS_PARADA_LEITOR", "PARIDADE_LEITOR", "CONTROLE_FLUXO_LEITOR", "ENVIAR_FEEDBACK_LEITOR_SERIAL",
    "ATIVA_LEITOR_2", "PORTA_LEITOR_2", "TIPO_LEITOR_2", "STRING_INICIO_LEITOR_2", "STRING_FIM_LEITOR_2",
    "BITS_SEGUNDOS_LEITOR_2", "BITS_DADOS_LEITOR_2", "BITS_PARADA_LEITOR_2", "PARIDADE_LEITOR_2",
    "CONTROLE_FLUXO_LEITOR_2", "ENV_FEEDBACK_LEITOR_SERIAL_2", "UTILIZA_LEITOR_PH", "PORTA_LEITOR_PH",
    "TIPO_LEITOR_PH", "STRING_INICIO_LEITOR_PH", "STRING_FIM_LEITOR_PH", "BITS_SEGUNDOS_LEITOR_PH",
    "BITS_DADOS_LEITOR_PH", "BITS_PARADA_LEITOR_PH", "PARIDADE_LEITOR_PH", "CONTROLE_FLUXO_LEITOR_PH",
    "TAMANHO_MEDICAO_PH", "POSICAO_INICIO_MEDICAO_PH", "NUMERO_DECIMAIS_MEDICAO_PH",
    "USA_SPOOL_IMPRESSAO_ETIQUETA", "TERMINAL_SEM_PORTA_SERIAL", "UTILIZA_RFID", "EQUIP_CLAS_CONFIRMACAO_AUTO",
    "EQUIP_CLAS_CARC_INI_STR", "EQUIP_CLAS_CARC_FIM_STR", "EQUIP_CLAS_PORTA", "EQUIP_CLAS_BITS_SEGUNDOS",
    "EQUIP_CLAS_BITS_DADOS", "EQUIP_CLAS_BITS_PARADA", "EQUIP_CLAS_PARIDADE", "EQUIP_CLAS_CONTROLE_FLUXO",
    "EQUIP_CLAS_INICIO_TOUCINHO", "EQUIP_CLAS_TAMANHO_TOUCINHO", "EQUIP_CLAS_INICIO_LOMBO",
    "EQUIP_CLAS_TAMANHO_LOMBO", "EQUIP_CLAS_INICIO_PCM", "EQUIP_CLAS_TAMANHO_PCM", "TROCAR_PROD_BALANCA_ZERADA",
    "PORTA_IMPRESSORA_1", "PORTA_IMPRESSORA_2", "TERMINAL_DIF"};

QStringList TextoConsulta() {
    QStringList colunas;
    for (const char* c : kItemSenaoEstacao) colunas << QStringLiteral("NVL(PBI.%1, PB.%1) %1").arg(QLatin1StringView(c));
    for (const char* c : kItemSenaoModelo) colunas << QStringLiteral("NVL(PBI.%1, B.%1) %1").arg(QLatin1StringView(c));
    colunas << QStringLiteral("NVL(B.NOME_MODELO_BALANCA, PB.BALANCA) BALANCA")
            << QStringLiteral("NVL(B.ROTINA, 'G') ROTINA")
            << QStringLiteral("NVL(PBI.TAMANHO_BUFFER, 0) TAMANHO_BUFFER");
    for (const char* c : kItem) colunas << QStringLiteral("PBI.%1").arg(QLatin1StringView(c));
    for (const char* c : kEstacao) colunas << QStringLiteral("PB.%1").arg(QLatin1StringView(c));

    QStringList sql{QStringLiteral("SELECT /*ROTINASBALANCA*/")};
    for (qsizetype i = 0; i < colunas.size(); ++i)
        sql << QStringLiteral("       ") + colunas[i] + (i + 1 < colunas.size() ? QStringLiteral(",") : QString());
    sql << QStringLiteral("  FROM TORVA_PCP.PARAMETRO_BALANCA PB")
        << QStringLiteral("  LEFT JOIN TORVA_PCP.PARAMETRO_BALANCA_ITEM PBI ON PBI.ID_PARAMETRO_BALANCA = PB.ID_PARAMETRO_BALANCA")
        << QStringLiteral("  LEFT JOIN TORVA_PCP.BALANCA B ON B.ID_BALANCA = PBI.ID_BALANCA")
        << QStringLiteral(" WHERE PB.ESTACAO = :NOME_ESTACAO")
        << QStringLiteral("   AND PB.CODIGO_EMPRESA = :CODIGO_EMPRESA")
        << QStringLiteral("   AND ((:ITEM_BALANCA <> 0 AND PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA)")
        << QStringLiteral("     OR (:ITEM_BALANCA = 0 AND NVL(PBI.PADRAO, 1) = 1))");
    return sql;
}

class Linha {
public:
    explicit Linha(const db::TQuery& q) : q_(q) {}
    QString texto(const char* c) const { return q_.fieldByName(QLatin1StringView(c)).asString(); }
    QString maiusculo(const char* c) const { return QLocale().toUpper(texto(c)); }
    QString primeiro(const char* c) const { return texto(c).left(1); }
    qint64 inteiro(const char* c) const { return q_.fieldByName(QLatin1StringView(c)).asInteger(); }
    int16_t curto(const char* c) const { return static_cast<int16_t>(inteiro(c)); }
    double real(const char* c) const { return q_.fieldByName(QLatin1StringView(c)).asFloat(); }
    double inteiroReal(const char* c) const { return std::nearbyint(real(c)); }
    bool um(const char* c) const { return inteiro(c) == 1; }
    bool nulo(const char* c) const { return q_.fieldByName(QLatin1StringView(c)).isNull(); }
    db::Variant valor(const char* c) const { return q_.fieldByName(QLatin1StringView(c)).value(); }
    TParidadePeriferico paridade(const char* c) const { return ParidadeDoTexto(texto(c)); }
    TControleFluxo fluxo(const char* c) const { return ControleFluxoDoTexto(texto(c)); }

private:
    const db::TQuery& q_;
};

}  // namespace

TParidadePeriferico ParidadeDoTexto(const QString& texto) {
    const QString t = QLocale().toUpper(texto);
    if (t == QLatin1StringView("NENHUM")) return ppNenhum;
    if (t == QLatin1StringView("PAR")) return ppPar;
    if (t == QStringLiteral("ÍMPAR")) return ppImpar;
    if (t == QLatin1StringView("MARCA")) return ppMarca;
    return ppEspaco;
}

TControleFluxo ControleFluxoDoTexto(const QString& texto) {
    const QString t = QLocale().toUpper(texto);
    if (t == QLatin1StringView("HARDWARE")) return cfHardware;
    if (t == QLatin1StringView("SOFTWARE")) return cfSoftware;
    return cfNenhum;
}

TParametrizacaoPeriferico CarregaParametrosPeriferico(qint64 codigoEmpresa, const QString& nomeEstacao,
                                                      qint64 itemBalanca) {
    TParametrizacaoPeriferico p;
    db::TQuery q;
    q.setSql(TextoConsulta());
    q.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(nomeEstacao);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(codigoEmpresa);
    q.paramByName(QStringLiteral("ITEM_BALANCA")).setAsInteger(itemBalanca);
    q.open();
    if (q.isEmpty()) return p;

    const Linha l(q);
    p.Parametrizado = true;
    p.ArmazenaBuffer = l.um("ARMAZENA_BUFFER");
    p.Balanca = l.maiusculo("BALANCA");
    p.TipoRotinaBalanca = l.maiusculo("ROTINA");
    p.PortaComunicacao = l.maiusculo("PORTA");
    p.TempoEspera = static_cast<int32_t>(l.inteiro("SLEEP"));
    p.CaracterEstab = l.primeiro("CARACTER_ESTAB");
    p.CaracterOsc = l.primeiro("CARACTER_ZERADA");
    p.MascaraStringPeso = l.texto("MASCARA_STRING_PESO");
    // An unset stability choice keeps the default (stability character), as with no row.
    if (!l.nulo("UTILIZA_ESTABILIZACAO_BALANCA"))
        p.UtilizaEstabilizacaoBalanca = static_cast<int32_t>(l.inteiro("UTILIZA_ESTABILIZACAO_BALANCA"));
    if (!l.nulo("UTILIZA_ESTABILIZACAO_BALANCAO"))
        p.UtilizaEstabilizacaoBalancao = static_cast<int32_t>(l.inteiro("UTILIZA_ESTABILIZACAO_BALANCAO"));
    p.TamanhoBuffer = static_cast<int32_t>(l.inteiro("TAMANHO_BUFFER"));
    p.TamanhoString = static_cast<int32_t>(l.inteiro("TAMANHO_STRING"));
    p.NumeroDecimais = static_cast<int32_t>(l.inteiro("NUMERO_DECIMAIS"));
    p.CaracterInicio = static_cast<int32_t>(l.inteiro("INICIO_STRING"));
    p.CaracterFim = static_cast<int32_t>(l.inteiro("FIM_STRING"));
    p.PosicoesInicioPeso = static_cast<int32_t>(l.inteiro("POSICOES_PESO"));
    p.PosicoesInicioEstab = static_cast<int32_t>(l.inteiro("POSICOES_ESTAB"));
    p.QuantidadeVerificacaoPeso = static_cast<int32_t>(l.inteiro("QUANTIDADE_VERIFICACAO_PESO"));
    p.VariacaoVerificacaoPeso = l.inteiroReal("VARIACAO_VERIFICACAO_PESO");
    p.BitsSegundos = static_cast<int32_t>(l.inteiro("BITS_SEGUNDOS"));
    p.BitsDados = static_cast<int32_t>(l.inteiro("BITS_DADOS"));
    p.BitsParada = l.real("BITS_PARADA");
    p.Paridade = l.paridade("PARIDADE");
    p.ControleFluxo = l.fluxo("CONTROLE_FLUXO");
    p.IntervaloPeso = static_cast<int32_t>(l.inteiro("INTERVALO_PESO"));
    p.SomentePesoEstavel = static_cast<int32_t>(l.inteiro("SOMENTE_PESO_ESTAVEL"));
    p.TextoSobrecarga = l.texto("TEXTO_SOBRECARGA");
    p.PortaComunicacaoLeitor = l.maiusculo("PORTA_LEITOR");
    p.TipoLeitor = l.texto("TIPO_LEITOR");
    p.StringInicioLeitor = l.texto("STRING_INICIO_LEITOR");
    p.StringFimLeitor = l.texto("STRING_FIM_LEITOR");
    p.BitsSegundosLeitor = static_cast<int32_t>(l.inteiro("BITS_SEGUNDOS_LEITOR"));
    p.BitsDadosLeitor = static_cast<int32_t>(l.inteiro("BITS_DADOS_LEITOR"));
    p.BitsParadaLeitor = l.real("BITS_PARADA_LEITOR");
    p.ParidadeLeitor = l.paridade("PARIDADE_LEITOR");
    p.ControleFluxoLeitor = l.fluxo("CONTROLE_FLUXO_LEITOR");
    p.EnviarFeedBackLeitorSerial = static_cast<int32_t>(l.inteiro("ENVIAR_FEEDBACK_LEITOR_SERIAL"));
    p.FormaEnvioPeso = static_cast<int32_t>(l.inteiro("FORMA_ENVIO_PESO"));
    p.PosicaoInicioIndicadorPesagem = static_cast<int32_t>(l.inteiro("POSICAO_INICIO_SEQ_PESAGEM"));
    p.TamanhoIndicadorPesagem = static_cast<int32_t>(l.inteiro("TAMANHO_SEQ_PESAGEM"));
    p.AtivaLeitor2 = static_cast<int32_t>(l.inteiro("ATIVA_LEITOR_2"));
    p.PortaComunicacaoLeitor2 = l.maiusculo("PORTA_LEITOR_2");
    p.TipoLeitor2 = l.texto("TIPO_LEITOR_2");
    p.StringInicioLeitor2 = l.texto("STRING_INICIO_LEITOR_2");
    p.StringFimLeitor2 = l.texto("STRING_FIM_LEITOR_2");
    p.BitsSegundosLeitor2 = static_cast<int32_t>(l.inteiro("BITS_SEGUNDOS_LEITOR_2"));
    p.BitsDadosLeitor2 = static_cast<int32_t>(l.inteiro("BITS_DADOS_LEITOR_2"));
    p.BitsParadaLeitor2 = l.real("BITS_PARADA_LEITOR_2");
    p.ParidadeLeitor2 = l.paridade("PARIDADE_LEITOR_2");
    p.ControleFluxoLeitor2 = l.fluxo("CONTROLE_FLUXO_LEITOR_2");
    p.EnviarFeedBackLeitorSerial2 = static_cast<int32_t>(l.inteiro("ENV_FEEDBACK_LEITOR_SERIAL_2"));
    p.PortaComunicacaoLeitorPH = l.maiusculo("PORTA_LEITOR_PH");
    p.TipoLeitorPH = l.texto("TIPO_LEITOR_PH");
    p.BitsSegundosLeitorPH = static_cast<int32_t>(l.inteiro("BITS_SEGUNDOS_LEITOR_PH"));
    p.BitsDadosLeitorPH = static_cast<int32_t>(l.inteiro("BITS_DADOS_LEITOR_PH"));
    p.BitsParadaLeitorPH = l.real("BITS_PARADA_LEITOR_PH");
    p.ParidadeLeitorPH = l.paridade("PARIDADE_LEITOR_PH");
    p.ControleFluxoLeitorPH = l.fluxo("CONTROLE_FLUXO_LEITOR_PH");
    p.TerminalPossuiLeitorPH = static_cast<int32_t>(l.inteiro("UTILIZA_LEITOR_PH"));
    p.StringInicioLeitorPH = l.texto("STRING_INICIO_LEITOR_PH");
    p.StringFimLeitorPH = l.texto("STRING_FIM_LEITOR_PH");
    p.TamanhoMedicaoPH = static_cast<int32_t>(l.inteiro("TAMANHO_MEDICAO_PH"));
    p.PosicaoInicioMedicaoPH = static_cast<int32_t>(l.inteiro("POSICAO_INICIO_MEDICAO_PH"));
    p.NumeroDecimaisMedicaoPH = static_cast<int32_t>(l.inteiro("NUMERO_DECIMAIS_MEDICAO_PH"));
    p.UsaSpoolImpressaoEtiqueta = l.um("USA_SPOOL_IMPRESSAO_ETIQUETA");
    p.TerminalSemPortaSerial = static_cast<int32_t>(l.inteiro("TERMINAL_SEM_PORTA_SERIAL"));
    p.utilizaRFID = static_cast<int32_t>(l.inteiro("UTILIZA_RFID"));
    p.EquipClasConfirmacaoAuto = l.um("EQUIP_CLAS_CONFIRMACAO_AUTO");
    p.EquipClasCarcIniStr = l.texto("EQUIP_CLAS_CARC_INI_STR");
    p.EquipClasCarcFimStr = l.texto("EQUIP_CLAS_CARC_FIM_STR");
    p.EquipClasPortaComunicacao = l.maiusculo("EQUIP_CLAS_PORTA");
    p.EquipClasBitsSegundos = static_cast<int32_t>(l.inteiro("EQUIP_CLAS_BITS_SEGUNDOS"));
    p.EquipClasBitsDados = static_cast<int32_t>(l.inteiro("EQUIP_CLAS_BITS_DADOS"));
    p.EquipClasBitsParada = l.inteiroReal("EQUIP_CLAS_BITS_PARADA");
    p.EquipClasParidade = l.paridade("EQUIP_CLAS_PARIDADE");
    p.EquipClasControleFluxo = l.fluxo("EQUIP_CLAS_CONTROLE_FLUXO");
    p.PosicaoInicialToucinho = l.curto("EQUIP_CLAS_INICIO_TOUCINHO");
    p.TamanhoToucinho = l.curto("EQUIP_CLAS_TAMANHO_TOUCINHO");
    p.PosicaoInicialLombo = l.curto("EQUIP_CLAS_INICIO_LOMBO");
    p.TamanhoLombo = l.curto("EQUIP_CLAS_TAMANHO_LOMBO");
    p.PosicaoCarneMagra = l.curto("EQUIP_CLAS_INICIO_PCM");
    p.TamanhoCarneMagra = l.curto("EQUIP_CLAS_TAMANHO_PCM");
    p.ComandoLeituraPrix = l.curto("COMANDO_LEITURA_BALANCA");
    p.protocoloBalancaPrix = l.curto("PROTOCOLO_CAPTURA_PESO");
    p.trocarProdBalancaZerada = l.curto("TROCAR_PROD_BALANCA_ZERADA");
    p.protocoloCapturaPeso = l.curto("PROTOCOLO_CAPTURA_PESO");
    p.portaImpressora1 = l.texto("PORTA_IMPRESSORA_1");
    p.portaImpressora2 = l.texto("PORTA_IMPRESSORA_2");
    p.balancaComunicacao = l.texto("COMUNICACAO");
    p.balancaIP = l.texto("IP");
    p.balancaIpPorta = static_cast<int32_t>(l.inteiro("IP_PORTA"));
    p.terminalDIF = l.curto("TERMINAL_DIF");
    p.detectar_porta_serial = l.curto("DETECTAR_PORTA_SERIAL");
    if (!l.nulo("ID_PARAMETRO_BALANCA_ITEM")) p.id_parametro_balanca_item = l.valor("ID_PARAMETRO_BALANCA_ITEM");
    if (!l.nulo("ID_PARAMETRO_BALANCA")) p.id_parametro_balanca = l.valor("ID_PARAMETRO_BALANCA");
    return p;
}

}  // namespace devices
