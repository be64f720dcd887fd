#include "support/DeviceRows.h"

namespace testing_support {
namespace {

qint64 insertRow(PlantDb& plant, const QString& table, const QString& key, Colunas colunas) {
    const qint64 id = plant.scalar(QStringLiteral("SELECT NVL(MAX(%1), 0) + 1 FROM %2").arg(key, table)).toInt();
    colunas.insert(colunas.begin(), {key, id});
    QStringList names, marks;
    std::vector<db::Variant> values;
    for (const auto& [name, value] : colunas) {
        names << name;
        values.push_back(value);
        marks << QStringLiteral(":%1").arg(values.size());
    }
    plant.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')), values);
    return id;
}

}  // namespace

qint64 addParametroBalanca(PlantDb& plant, qint64 empresa, const QString& estacao, const Colunas& colunas) {
    Colunas all{{QStringLiteral("CODIGO_EMPRESA"), empresa}, {QStringLiteral("ESTACAO"), estacao}};
    all.insert(all.end(), colunas.begin(), colunas.end());
    return insertRow(plant, QStringLiteral("TORVA_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"), all);
}

qint64 addParametroBalancaItem(PlantDb& plant, qint64 idParametroBalanca, const Colunas& colunas) {
    Colunas all{{QStringLiteral("ID_PARAMETRO_BALANCA"), idParametroBalanca}};
    all.insert(all.end(), colunas.begin(), colunas.end());
    return insertRow(plant, QStringLiteral("TORVA_PCP.PARAMETRO_BALANCA_ITEM"), QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"),
                     all);
}

qint64 addBalanca(PlantDb& plant, const Colunas& colunas) {
    return insertRow(plant, QStringLiteral("TORVA_PCP.BALANCA"), QStringLiteral("ID_BALANCA"), colunas);
}

}  // namespace testing_support
