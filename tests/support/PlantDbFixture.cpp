#include "support/PlantDbFixture.h"

#include "platform/clock/Clock.h"

namespace testing_support {

PlantDb::PlantDb(bool demo) : conn_(plantdb::openMemory(demo)), database_(QStringLiteral("Data_Base")) {
    database_.setHandle(conn_.get());
}

PlantDb::PlantDb(bool demo, EmArquivo arquivo) : dir_(std::make_unique<QTemporaryDir>()), database_(QStringLiteral("Data_Base")) {
    plantdb::OpenOptions o;
    o.path = dir_->filePath(QStringLiteral("planta.db"));
    o.demo = demo;
    o.busyTimeoutMs = arquivo.busyTimeoutMs;
    conn_ = plantdb::open(o);
    database_.setHandle(conn_.get());
}

QString PlantDb::path() const { return dir_ ? dir_->filePath(QStringLiteral("planta.db")) : QString(); }

PlantDb::~PlantDb() {
    database_.closeDataSets();
    database_.setHandle(nullptr);
    plantdb::ServerClock::reset();
    platform::LocalClock::reset();
}

void PlantDb::exec(const QString& sql, const std::vector<db::Variant>& values) {
    std::vector<db::Param> params;
    for (size_t i = 0; i < values.size(); ++i) params.push_back({QString::number(i + 1), {}, values[i]});
    conn_->execute(sql, params, nullptr);
}

db::Variant PlantDb::scalar(const QString& sql, const std::vector<db::Variant>& values) {
    std::vector<db::Param> params;
    for (size_t i = 0; i < values.size(); ++i) params.push_back({QString::number(i + 1), {}, values[i]});
    db::ResultSet rs;
    conn_->execute(sql, params, &rs);
    return rs.cells.empty() ? db::Variant() : rs.cells.front();
}

int PlantDb::count(const QString& table, const QString& where) {
    return static_cast<int>(
        scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
            .toInt());
}

}  // namespace testing_support
