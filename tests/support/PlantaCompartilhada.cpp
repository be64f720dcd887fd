#include "support/PlantaCompartilhada.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace testing_support {

db::ResultSet consulta(db::Connection& c, const QString& sql, std::vector<db::Param> params) {
    db::ResultSet r;
    c.execute(sql, params, &r);
    return r;
}

void executa(db::Connection& c, const QString& sql, std::vector<db::Param> params) { c.execute(sql, params, nullptr); }

db::Variant celula(const db::ResultSet& r, int linha, const char* coluna) {
    for (qsizetype k = 0; k < r.columns.size(); ++k)
        if (r.columns[k].compare(QLatin1StringView(coluna), Qt::CaseInsensitive) == 0)
            return r.cells[static_cast<size_t>(linha * r.columns.size() + k)];
    ADD_FAILURE() << "sem coluna " << coluna;
    return {};
}

void copiaLinhas(db::Connection& c, const QString& tabela, const QString& onde, const std::map<QString, db::Variant>& troca) {
    const db::ResultSet r = consulta(c, QStringLiteral("select * from %1 where %2").arg(tabela, onde));
    for (int linha = 0; linha < r.rowCount(); ++linha) {
        std::vector<db::Param> params;
        QStringList nomes;
        for (qsizetype k = 0; k < r.columns.size(); ++k) {
            db::Variant v = r.cells[static_cast<size_t>(linha * r.columns.size() + k)];
            for (const auto& [coluna, valor] : troca)
                if (coluna.compare(r.columns[k], Qt::CaseInsensitive) == 0) v = valor;
            nomes << r.columns[k];
            params.push_back({QStringLiteral("p%1").arg(k), db::FieldType::Unknown, v});
        }
        QStringList marcas;
        for (const db::Param& p : params) marcas << u':' + p.name;
        executa(c, QStringLiteral("insert into %1 (%2) values (%3)").arg(tabela, nomes.join(u','), marcas.join(u',')), params);
    }
}

void preparaLinhaEsteira(db::Connection& c, const LinhaEstacao& e) {
    const int n = e.linha;
    copiaLinhas(c, QStringLiteral("torva_pcp.linha_producao"), QStringLiteral("id_linha_producao = 3"),
                {{QStringLiteral("ID_LINHA_PRODUCAO"), n},
                 {QStringLiteral("DESCRICAO"), QStringLiteral("Linha %1 - Esteira Torfresma").arg(n)},
                 {QStringLiteral("PORT_AUTOMATIZACAO"), e.porta},
                 {QStringLiteral("IMPRIME_ETIQUETA_ERRO"), 0}});
    copiaLinhas(c, QStringLiteral("torva_pcp.usuario_linha_producao"), QStringLiteral("id_linha_producao = 3"),
                {{QStringLiteral("ID_LINHA_PRODUCAO"), n}});
    copiaLinhas(c, QStringLiteral("torva_pcp.linha_producao_processo"), QStringLiteral("id_linha_producao = 3"),
                {{QStringLiteral("ID_LINHA_PRODUCAO_PROCESSO"), n}, {QStringLiteral("ID_LINHA_PRODUCAO"), n}});
    copiaLinhas(c, QStringLiteral("torva_pcp.parametro_balanca"), QStringLiteral("id_parametro_balanca = 1"),
                {{QStringLiteral("ID_PARAMETRO_BALANCA"), n},
                 {QStringLiteral("ESTACAO"), e.nome},
                 {QStringLiteral("PORTA_IMPRESSORA_1"), e.impressora}});
    const db::ResultSet itens =
        consulta(c, QStringLiteral("select id_parametro_balanca_item from torva_pcp.parametro_balanca_item where id_parametro_balanca = 1"));
    for (int i = 0; i < itens.rowCount(); ++i) {
        const qint64 id = celula(itens, i, "id_parametro_balanca_item").toInt();
        copiaLinhas(c, QStringLiteral("torva_pcp.parametro_balanca_item"), QStringLiteral("id_parametro_balanca_item = %1").arg(id),
                    {{QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"), n * 1000 + id}, {QStringLiteral("ID_PARAMETRO_BALANCA"), n}});
    }
}

}  // namespace testing_support
