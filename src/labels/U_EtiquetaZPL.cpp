#include "labels/U_EtiquetaZPL.h"

#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/print/Cups.h"
#include "platform/print/PrinterPort.h"
#include "session/U_Datamodule_Library.h"

#include <cmath>

namespace labels {

using db::TQuery;
using db::Variant;
using platform::Error;

// ---------------------------------------------------------------------------
// Parameter list

int TParametrosEtiquetaList::Add(std::unique_ptr<TParametrosEtiqueta> parametro) {
    itens_.push_back(std::move(parametro));
    return Count() - 1;
}

PParametrosEtiqueta TParametrosEtiquetaList::Get(int index) const {
    if (index < 0 || index >= Count()) throw Error(QStringLiteral("Índice de parâmetro fora dos limites (%1)").arg(index));
    return itens_[static_cast<size_t>(index)].get();
}

PParametrosEtiqueta TParametrosEtiquetaList::GetParam(const QString& nome) const {
    const QString procurado = nome.toUpper();
    for (const auto& p : itens_)
        if (p && p->nome.toUpper() == procurado) return p.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Text conversions

QString TextoNumero(double valor) {
    if (!std::isfinite(valor)) return QString::number(valor);
    QString s = valor == std::trunc(valor) && std::fabs(valor) < 1e15 ? QString::number(static_cast<qint64>(valor))
                                                                       : QString::number(valor, 'g', 15);
    s.replace(u'.', u',');
    return s;
}

QString TextoValor(const Variant& valor) {
    switch (valor.type()) {
    case db::FieldType::Float: return TextoNumero(valor.toDouble());
    default: return valor.toString();
    }
}

QString TrimBrancos(const QString& texto) {
    qsizetype b = 0, e = texto.size();
    while (b < e && texto[b].unicode() <= u' ') ++b;
    while (e > b && texto[e - 1].unicode() <= u' ') --e;
    return texto.mid(b, e - b);
}

db::FieldType TipoCampo(quint8 tipoDados) {
    switch (tipoDados) {
    case tipo::String: return db::FieldType::String;
    case tipo::Integer: return db::FieldType::Integer;
    case tipo::Float: return db::FieldType::Float;
    case tipo::DateTime: return db::FieldType::DateTime;
    default: throw Error(QStringLiteral("Tipo de dado %1 não suportado").arg(tipoDados));
    }
}

Variant ValorDoTipo(const Variant& valor, quint8 tipoDados) {
    const db::FieldType tipoAlvo = TipoCampo(tipoDados);
    if (valor.isNull()) return {};
    switch (tipoAlvo) {
    case db::FieldType::Integer: return valor.toInt();
    case db::FieldType::Float: return valor.toDouble();
    case db::FieldType::DateTime: return valor.toDateTime();
    default: return TextoValor(valor);
    }
}

void VinculaParametro(db::TParam parametro, quint8 tipoDados, const Variant& valor) {
    Variant v = ValorDoTipo(valor, tipoDados);
    db::FieldType tipo = TipoCampo(tipoDados);
    // The plant's server keeps a whole number whole ("1", not "1.0") when SQL turns it
    // into text; the stand-in engine does so only for integers.
    if (tipo == db::FieldType::Float && !v.isNull() && std::trunc(v.toDouble()) == v.toDouble() &&
        std::fabs(v.toDouble()) < 9.0e15) {
        tipo = db::FieldType::Integer;
        v = static_cast<qint64>(v.toDouble());
    }
    parametro.setDataType(tipo);
    parametro.setValue(v);
}

// ---------------------------------------------------------------------------
// Markers

TTextoEtiqueta::TTextoEtiqueta(const QString& layout)
    : texto_(layout), doValor_(static_cast<size_t>(layout.size()), false) {}

void TTextoEtiqueta::acrescenta(const QString& texto, bool valor) {
    texto_ += texto;
    doValor_.insert(doValor_.end(), static_cast<size_t>(texto.size()), valor);
}

void TTextoEtiqueta::substitui(const QString& marcador, const QString& valor) {
    TTextoEtiqueta novo;
    qsizetype de = 0;
    for (qsizetype p = texto_.indexOf(marcador, 0, Qt::CaseInsensitive); p >= 0;
         p = texto_.indexOf(marcador, de, Qt::CaseInsensitive)) {
        novo.acrescenta(*this, de, p);
        novo.acrescenta(valor, true);
        de = p + marcador.size();
    }
    novo.acrescenta(*this, de, texto_.size());
    *this = std::move(novo);
}

bool TTextoEtiqueta::contem(const QString& marcador) const { return texto_.contains(marcador, Qt::CaseSensitive); }

TTextoEtiqueta TTextoEtiqueta::aparado() const {
    qsizetype b = 0, e = texto_.size();
    while (b < e && texto_[b].unicode() <= u' ') ++b;
    while (e > b && texto_[e - 1].unicode() <= u' ') --e;
    TTextoEtiqueta t;
    t.acrescenta(*this, b, e);
    return t;
}

bool TTextoEtiqueta::ehZPL() const {
    for (qsizetype p = texto_.indexOf(QLatin1StringView("^XA"), 0, Qt::CaseInsensitive); p >= 0;
         p = texto_.indexOf(QLatin1StringView("^XA"), p + 1, Qt::CaseInsensitive))
        if (!doValor_[static_cast<size_t>(p)] && !doValor_[static_cast<size_t>(p + 1)] && !doValor_[static_cast<size_t>(p + 2)])
            return true;
    return false;
}

void TTextoEtiqueta::acrescenta(const TTextoEtiqueta& outro, qsizetype de, qsizetype ate) {
    texto_ += outro.texto_.mid(de, ate - de);
    doValor_.insert(doValor_.end(), outro.doValor_.begin() + de, outro.doValor_.begin() + ate);
}

namespace {

bool prefixoZPL(QChar c) { return c == u'^' || c == u'~'; }

QString hexaZPL(QChar c, QChar indicador) {
    QString s;
    for (const char b : QString(c).toUtf8())
        s += indicador + QStringLiteral("%1").arg(static_cast<uchar>(b), 2, 16, QChar(u'0')).toUpper();
    return s;
}

}  // namespace

QString TTextoEtiqueta::zpl() const {
    QString saida;
    bool fh = false;
    QChar indicador = u'_';
    const qsizetype n = texto_.size();
    auto doLayout = [&](qsizetype i) { return i < n && !doValor_[static_cast<size_t>(i)]; };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = texto_[i];
        if (!doLayout(i)) {
            if (!prefixoZPL(c)) saida += c;
            ++i;
            continue;
        }
        if (c == u'^' && doLayout(i + 1) && doLayout(i + 2)) {
            const QString comando = texto_.mid(i + 1, 2).toUpper();
            if (comando == QLatin1StringView("FS") || comando == QLatin1StringView("XA") ||
                comando == QLatin1StringView("XZ")) {
                fh = false;
            } else if (comando == QLatin1StringView("FH")) {
                fh = true;
                const bool proprio = doLayout(i + 3) && !prefixoZPL(texto_[i + 3]) && texto_[i + 3] > u' ';
                indicador = proprio ? texto_[i + 3] : QChar(u'_');
            } else if (comando == QLatin1StringView("FD") || comando == QLatin1StringView("FV")) {
                // The data runs to the layout's next command.
                qsizetype fim = i + 3;
                while (fim < n && (!doLayout(fim) || !prefixoZPL(texto_[fim]))) ++fim;
                saida += dadosDoCampo(i, fim, fh, indicador);
                i = fim;
                continue;
            }
        }
        saida += c;
        ++i;
    }
    return saida;
}

QString TTextoEtiqueta::dadosDoCampo(qsizetype inicio, qsizetype fim, bool fh, QChar indicador) const {
    bool precisa = false;
    for (qsizetype k = inicio + 3; k < fim && !precisa; ++k)
        precisa = doValor_[static_cast<size_t>(k)] && prefixoZPL(texto_[k]);
    QString saida;
    // A field without ^FH gets one only when a value needs it; the layout's own text of
    // that field then has its indicators escaped too.
    const bool acrescentado = !fh && precisa;
    if (acrescentado) {
        saida += QStringLiteral("^FH_");
        indicador = u'_';
    }
    saida += texto_.mid(inicio, 3);
    for (qsizetype k = inicio + 3; k < fim; ++k) {
        const QChar c = texto_[k];
        const bool valor = doValor_[static_cast<size_t>(k)];
        if ((fh || acrescentado) && c == indicador && (valor || acrescentado)) saida += hexaZPL(c, indicador);
        else if (valor && prefixoZPL(c)) saida += hexaZPL(c, indicador);
        else saida += c;
    }
    return saida;
}

QString SubstituiMarcadores(const QString& zpl, const QStringList& colunas, const QStringList& valores) {
    TTextoEtiqueta texto(zpl);
    for (qsizetype i = 0; i < colunas.size() && i < valores.size(); ++i) {
        const QString simples = QStringLiteral("<<") + colunas[i] + QStringLiteral(">>");
        if (texto.contem(simples)) texto.substitui(simples, valores[i]);
        const QString largo = QStringLiteral("<<UNICODE ") + colunas[i] + QStringLiteral(">>");
        if (texto.contem(largo)) texto.substitui(largo, session::HexParaTexto(valores[i].toLatin1()));
    }
    return texto.zpl();
}

// ---------------------------------------------------------------------------
// Printing a ZPL layout

namespace {

/// The station's printer resolution for the session's company, made ready to run.
void preparaResolucaoDaEstacao(TQuery& q) {
    q.setSql(QStringLiteral("select B.RESOLUCAO_IMPRESSORA_ZEBRA from TORVA_PCP.parametro_balanca b "
                            "where b.codigo_empresa = TORVA.PKG_TORVA.GET_EMPRESA and b.estacao = :estacao"));
    q.paramByName(QStringLiteral("estacao")).setAsString(session::NomeEstacao());
}

QString resolucaoDaEstacao(const TQuery& q) { return q.isEmpty() ? QStringLiteral("1") : q.field(0).asString(); }

QString vazio(const char* campo, const QString& id) {
    return QStringLiteral("O campo ") + QString::fromUtf8(campo) + QStringLiteral(" do Layout Etiqueta (") + id +
           QStringLiteral(") está vazio. Por favor verifique.");
}

}  // namespace

void AvisaEnvio(const std::function<void(const QString&)>& aoEnviar, const QString& texto) {
    if (!aoEnviar) return;
    try {
        aoEnviar(texto);
    } catch (...) {
    }
}

bool ImprimeEtiquetaZPL(const TParametrosEtiquetaList& parametros, const QString& portaImpressora,
                        const QString& sqlSubstituta, const QString& resolucaoSubstituta, double idLayoutExp,
                        const std::function<void(const QString&)>& aoEnviar) {
    const QString id = TextoNumero(idLayoutExp);
    TQuery layout;
    layout.setSql(QStringLiteral("SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi "
                                 "FROM TORVA_VEN.LAYOUT_EXP L WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP AND L.NOVO_LAYOUT = 1"));
    layout.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayoutExp);
    // The station's resolution and the layout in one round trip.
    TQuery estacao;
    QString resolucao = resolucaoSubstituta;
    if (resolucao.isEmpty()) {
        preparaResolucaoDaEstacao(estacao);
        db::runTogether({{estacao}, {layout}});
        resolucao = resolucaoDaEstacao(estacao);
    } else {
        layout.open();
    }
    if (layout.isEmpty())
        throw Error(QStringLiteral("Layout Etiqueta (") + id + QStringLiteral(") não localizado. Por favor verifique."));
    QString sql = layout.fieldByName(QStringLiteral("SQL")).asString();
    if (EmBranco(sql)) throw Error(vazio("Comando SQL", id));

    // Another resolution code selects no ZPL text: the rows are still run and stamped.
    QString zpl;
    struct Coluna { const char* codigo; const char* coluna; const char* nome; };
    static const Coluna kColunas[] = {{"1", "LAYOUT_ETIQUETA", "Código ZPL 203 dpi"},
                                      {"2", "LAYOUT_ETIQUETA_300dpi", "Código ZPL 300 dpi"},
                                      {"3", "LAYOUT_ETIQUETA_600dpi", "Código ZPL 600 dpi"}};
    for (const Coluna& c : kColunas) {
        if (resolucao != QLatin1StringView(c.codigo)) continue;
        zpl = layout.fieldByName(QLatin1StringView(c.coluna)).asString();
        if (EmBranco(zpl)) throw Error(vazio(c.nome, id));
    }
    if (!EmBranco(sqlSubstituta)) sql = sqlSubstituta;

    // Every parameter of the SQL must be one the label job knows, before anything runs.
    TQuery dados;
    dados.setSql(sql);
    const QStringList nomes = dados.prepare();
    for (const QString& nome : nomes) {
        const PParametrosEtiqueta p = parametros.GetParam(nome.toUpper());
        if (!p || p->nome.toUpper() != nome.toUpper())
            throw Error(QStringLiteral("Parâmetro (") + nome + QStringLiteral(") informado no SQL do Layout de Etiqueta (") +
                        id + QStringLiteral(") não previsto na Rotina de Impressão"));
    }
    for (const QString& nome : nomes) {
        const PParametrosEtiqueta p = parametros.GetParam(nome.toUpper());
        try {
            VinculaParametro(dados.paramByName(nome), p->tipoDados, p->valor);
        } catch (const std::exception&) {
            throw Error(QStringLiteral("Atenção Problemas no parâmetro ") + nome + QStringLiteral(" com valor ") +
                        TextoValor(p->valor) + QStringLiteral(" e tipo de dados ") + QString::number(p->tipoDados));
        }
    }

    dados.open();
    QStringList colunas;
    for (int c = 0; c < dados.fieldCount(); ++c) colunas << dados.fieldName(c);
    QStringList valores;
    for (dados.first(); !dados.eof(); dados.next()) {
        valores.clear();
        for (int c = 0; c < dados.fieldCount(); ++c) valores << TextoValor(dados.field(c).value());
        const QString etiqueta = SubstituiMarcadores(zpl, colunas, valores);
        EnviaImpressora(etiqueta, portaImpressora);
        if (!EmBranco(etiqueta)) AvisaEnvio(aoEnviar, etiqueta);
        session::SetarDataUtilizacaoLayout(QStringLiteral("Data_Base"), idLayoutExp);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writers

void EnviaImpressora(const QString& texto, const QString& porta) {
    if (EmBranco(texto)) return;
    const QString semConexao =
        QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
    if (porta.toUpper() == QLatin1StringView("GENERIC")) {
        // A label that never reached a printer is reported, not taken for printed.
        if (!ImprimeSpoolGenerico(QStringLiteral("Generic"), texto)) throw Error(semConexao);
        return;
    }
    if (porta == QLatin1StringView("TSPRN")) {
        if (!platform::print::printTextLines(platform::print::currentPrinter(), QStringLiteral("Etiqueta"), texto).ok())
            throw Error(semConexao);
        return;
    }
    using platform::print::PortError;
    try {
        platform::print::writeToPort(porta, texto.toUtf8() + QByteArrayLiteral("\r\n"));
    } catch (const PortError& e) {
        switch (e.stage()) {
        case PortError::Stage::Open:
            throw Error(QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !"));
        case PortError::Stage::Write: throw Error(QStringLiteral("Problemas ao enviar dados para a impressora !"));
        case PortError::Stage::Close: throw Error(QStringLiteral("Problemas ao fechar a conexão com a impressora !"));
        }
        throw;
    } catch (const std::exception&) {
        throw Error(semConexao);
    }
}

bool ImprimeSpoolGenerico(const QString& chave, const QString& texto) {
    try {
        platform::print::selectPrinterContaining(chave);
        return platform::print::spool(platform::print::currentPrinter(), QStringLiteral("Spooler Document Name"),
                                      texto.toUtf8())
            .ok();
    } catch (...) {
        return false;
    }
}

}  // namespace labels
