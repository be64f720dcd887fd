// Label composition: a ZPL layout is handed to the ZPL printer; a field layout is
// turned into a generated select, written as lines to a print file and sent.
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_GeraEtiquetaProducao_Composicao.h"
#include "labels/U_GeraEtiquetaProducao_Parametros.h"
#include "platform/Error.h"
#include "platform/clock/Clock.h"
#include "platform/db/Query.h"
#include "platform/print/AnsiCodePage.h"
#include "session/U_Datamodule_Library.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace labels {

using db::TQuery;
using db::Variant;
using platform::Error;

namespace {

/// The print file of one label, created exclusively and removed in every case.
class ArquivoImpressao {
public:
    ArquivoImpressao() = default;
    ~ArquivoImpressao() {
        if (!nome_.isEmpty()) QFile::remove(nome_);
    }
    ArquivoImpressao(const ArquivoImpressao&) = delete;
    ArquivoImpressao& operator=(const ArquivoImpressao&) = delete;

    /// Folder "TORVA" of the temporary folder; "etiqueta_" + box number, or with the date
    /// and time appended while that name is taken (eleven tries).
    void cria(const QString& numeroCaixa, const platform::Clock& relogio) {
        QString pasta = session::PastaTemporaria();
        if (pasta.isEmpty()) pasta = QDir::tempPath() + u'/';
        pasta += QStringLiteral("TORVA/");
        QDir().mkpath(pasta);
        // The box number names a file: it must not lead out of the folder.
        QString numero = numeroCaixa;
        numero.replace(u'/', u'_').replace(u'\\', u'_').replace(QChar(0), u'_');
        const QString base = pasta + QStringLiteral("etiqueta_") + numero;
        if (reserva(base)) return;
        for (int tentativa = 0; tentativa < 11; ++tentativa) {
            if (tentativa > 0) QThread::msleep(100);  // lets the clock move on to a free name
            if (reserva(base + relogio.now().format(QStringLiteral("ddMMyy_HH_mm_ss")))) return;
        }
        throw Error(QStringLiteral("Não foi possível criar o arquivo de impressão ") + base + u'!');
    }

    const QString& nome() const { return nome_; }

private:
    bool reserva(const QString& nome) {
        QFile f(nome);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
        nome_ = nome;
        return true;
    }

    QString nome_;
};

}  // namespace

bool TGeraEtiquetaTesteira::ImprimeLayout(bool secundaria) {
    double idLayout = etiqueta.idLayoutImpressao;
    if (secundaria) {
        if (std::trunc(etiqueta.idLayoutImpressaoSecundaria) < 1) return true;
        idLayout = etiqueta.idLayoutImpressaoSecundaria;
    }

    TQuery layout(dataBaseNameThread);
    layout.setSql(QStringLiteral(
        "SELECT /*PRG #8214*/ L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.ID_IDIOMA, L.SQL, L.ATIVO, "
        "NVL(L.NOVO_LAYOUT, 0) NOVO_LAYOUT FROM TORVA_VEN.LAYOUT_EXP L WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT"));
    layout.paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(idLayout);
    layout.open();
    if (layout.isEmpty()) {
        Mensagem(QStringLiteral("Verifique a existência do Layout Informado(") + TextoNumero(idLayout) +
                     QStringLiteral(")!"),
                 20, true);
        throw platform::Abort();
    }
    if (layout.fieldByName(QStringLiteral("NOVO_LAYOUT")).asFloat() == 1) {
        etiquetaImpressa = ImprimeLayoutZPL(idLayout, layout.fieldByName(QStringLiteral("SQL")).asString());
        return etiquetaImpressa;
    }
    return ImprimeLayoutCampos(idLayout, layout.fieldByName(QStringLiteral("DESCRICAO")).asString(),
                               layout.fieldByName(QStringLiteral("ATIVO")).value(),
                               layout.fieldByName(QStringLiteral("SQL")).asString());
}

bool TGeraEtiquetaTesteira::ImprimeLayoutZPL(double idLayout, const QString& sqlLayout) {
    try {
        // The list serves the layout's own SQL, also when a replacement SQL is printed.
        TQuery sql(dataBaseNameThread);
        sql.setSql(sqlLayout);
        TParametrosEtiquetaList lista;
        MontaParametrosZPL(etiqueta, quantidadeEtiquetasInternas, sql.prepare(), lista);
        return ImprimeEtiquetaZPL(lista, etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, QString(), idLayout,
                                  etiqueta.aoEnviarTexto);
    } catch (const std::exception& e) {
        Mensagem(platform::messageOf(e), 20, true);
        return false;
    }
}

bool TGeraEtiquetaTesteira::ImprimeLayoutCampos(double idLayout, const QString& descricao, const Variant& ativo,
                                                const QString& sqlLayout) {
    const QString id = TextoNumero(idLayout);
    bool resultado = false;
    bool desfeito = false;
    // The box record is undone at most once per call, with the first failure's reason.
    auto desfaz = [&](const QString& motivo) {
        if (desfeito) return;
        desfeito = true;
        DesfazLoteEntrada(motivo);
    };
    struct Restaura {
        bool& flag;
        ~Restaura() { flag = false; }
    } restauraDll{Impressaodll};
    ArquivoImpressao arquivo;
    QString textoEnviado;  // the print file's text, told once it has gone

    try {
        arquivo.cria(etiqueta.numeroCaixa, *etiqueta.relogio);
        if (!ativo.isNull() && ativo.toDouble() == 0) {
            Mensagem(QStringLiteral("O Layout Informado(") + id +
                         QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                     20, true);
            throw platform::Abort();
        }

        const QString sqlDados = EmBranco(etiqueta.sqlFixaImpressao) ? sqlLayout : etiqueta.sqlFixaImpressao.trimmed();
        TQuery dados(dataBaseNameThread);
        dados.setSql(sqlDados);
        VinculaParametrosCampos(etiqueta, dados);
        dados.open();

        TQuery campos(dataBaseNameThread);
        campos.setSql(QStringLiteral(
            "SELECT /*PRG #8214*/ r.ordem ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, l.ORDEM, "
            "l.TIPO, l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO "
            "FROM TORVA_VEN.LAYOUT_EXP_CAMPO l, TORVA_VEN.layout_exp_registro r "
            "WHERE l.id_layout_exp_registro = r.id_layout_exp_registro AND r.id_layout_exp = :id_layout_exp "
            "ORDER BY r.ordem, l.ordem"));
        campos.paramByName(QStringLiteral("id_layout_exp")).setAsFloat(idLayout);
        campos.open();

        QString lista;
        std::vector<bool> colunaDeValor;  // per generated column: a value, not the layout's text
        for (campos.first(); !campos.eof(); campos.next()) {
            CampoLayout c;
            c.ordemRegistro = campos.fieldByName(QStringLiteral("ordem_registro")).value();
            c.fixo = campos.fieldByName(QStringLiteral("FIXO")).asFloat() == 1;
            c.eliminaEspaco = campos.fieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asFloat() == 1;
            c.tipo = campos.fieldByName(QStringLiteral("TIPO")).asString();
            c.conteudo = campos.fieldByName(QStringLiteral("CONTEUDO")).asString();
            c.formato = campos.fieldByName(QStringLiteral("FORMATO")).asString();
            c.tamanho = campos.fieldByName(QStringLiteral("TAMANHO")).value();
            TipoColuna tipo = TipoColuna::Texto;
            if (c.tipo == QLatin1StringView("V") || c.tipo == QLatin1StringView("U")) {
                int indice = -1;
                for (int i = 0; i < dados.fieldCount() && indice < 0; ++i)
                    if (dados.fieldName(i).compare(c.conteudo, Qt::CaseInsensitive) == 0) indice = i;
                if (indice < 0) throw Error(QStringLiteral("Campo '%1' não encontrado").arg(c.conteudo));
                tipo = TipoDaColuna(dados, indice);
                if (c.tipo == QLatin1StringView("U")) Impressaodll = true;
            }
            const QString expressao = MontaColunaLayout(c, tipo);
            if (expressao.isEmpty()) continue;
            lista += (lista.isEmpty() ? QStringLiteral("SELECT ") : QStringLiteral(", \r")) + expressao;
            colunaDeValor.push_back(c.tipo == QLatin1StringView("V") || c.tipo == QLatin1StringView("U"));
        }

        TQuery gerado(dataBaseNameThread);
        gerado.setSql(lista.isEmpty() ? QStringLiteral("SELECT NULL LINHA FROM (") + sqlDados + u')'
                                      : lista + QStringLiteral("   FROM (") + sqlDados + u')');
        for (db::Param& p : dados.params()) {
            db::TParam copia = gerado.paramByName(p.name);
            copia.setDataType(p.dataType);
            copia.setValue(p.value);
        }
        gerado.open();

        if (gerado.isEmpty()) {
            QString parametros;
            for (const db::Param& p : dados.params())
                parametros += p.name + QStringLiteral(" = ") + TextoValor(p.value) + u'\r';
            const QString msg = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") + id +
                                QStringLiteral(") ! Parametros: ") + parametros + QStringLiteral("Total parametros: ") +
                                QString::number(dados.params().size());
            Mensagem(msg, 20, true);
            desfaz(QStringLiteral("02-") + msg);
        } else if (Impressaodll) {
            // Wide text goes straight to the port, every value of every row run together.
            QString texto;
            for (gerado.first(); !gerado.eof(); gerado.next())
                for (int c = 0; c < gerado.fieldCount(); ++c) {
                    const QString valor = TextoValor(gerado.field(c).value());
                    texto += gerado.fieldName(c).contains(QLatin1StringView("UNICODE"))
                                 ? session::HexParaTexto(valor.toLatin1())
                                 : valor;
                }
            EnviaImpressora(texto, etiqueta.portaImpressora);
            if (!EmBranco(texto)) AvisaEnvio(etiqueta.aoEnviarTexto, texto);
            resultado = true;
        } else {
            TTextoEtiqueta texto;
            auto linha = [&](const TTextoEtiqueta& registro) {
                texto.acrescenta(registro.aparado());
                texto.acrescenta(QStringLiteral("\r\n"), false);
            };
            for (gerado.first(); !gerado.eof(); gerado.next()) {
                TTextoEtiqueta buffer;
                QString anterior = RegistroDaColuna(gerado.fieldName(0));
                for (int c = 0; c < gerado.fieldCount(); ++c) {
                    const QString registro = RegistroDaColuna(gerado.fieldName(c));
                    const QString valor = TextoValor(gerado.field(c).value());
                    const bool doValor = static_cast<size_t>(c) < colunaDeValor.size() && colunaDeValor[static_cast<size_t>(c)];
                    if (registro != anterior) {
                        linha(buffer);
                        buffer = TTextoEtiqueta();
                        anterior = registro;
                    }
                    buffer.acrescenta(valor, doValor);
                }
                linha(buffer);
            }
            // A field layout whose constants write ZPL gets its values escaped as a ZPL layout's.
            textoEnviado = texto.ehZPL() ? texto.zpl() : texto.texto();
            const QByteArray conteudo = platform::print::toAnsi(textoEnviado);
            QFile f(arquivo.nome());
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conteudo) != conteudo.size())
                throw Error(QStringLiteral("Problemas ao gravar o arquivo de impressão \"") + arquivo.nome() +
                            QStringLiteral("\"! ") + f.errorString());
            f.close();
            if (f.error() != QFileDevice::NoError)
                throw Error(QStringLiteral("Problemas ao gravar o arquivo de impressão \"") + arquivo.nome() +
                            QStringLiteral("\"! ") + f.errorString());
            resultado = true;
        }
    } catch (const std::exception& e) {
        const QString msg = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !") + u'\r' + id +
                            QStringLiteral(" - ") + descricao + u'!' + QStringLiteral("\r\r") + platform::messageOf(e);
        Mensagem(msg, 9, true);
        resultado = false;
        desfaz(QStringLiteral("03-") + msg);
    }

    if (idLayout != 0) session::SetarDataUtilizacaoLayout(dataBaseNameThread, idLayout);
    if (etiqueta.setaImpressaoClassificacaoFinalRastreabilidade && !EmBranco(etiqueta.cracha))
        MarcaRegistroAbateImpresso(etiqueta);
    if (resultado && !Impressaodll) {
        resultado = etiqueta.usaSpoolImpressora ? EnviaArquivoSpool(arquivo.nome(), QString()) == 0
                                                : !EnviaArquivoPorta(arquivo.nome(), etiqueta.portaImpressora);
        if (!resultado) desfaz(QStringLiteral("04-Falha na impressão"));
        else AvisaEnvio(etiqueta.aoEnviarTexto, textoEnviado);
    }
    etiquetaImpressa = resultado;
    return resultado;
}

}  // namespace labels
