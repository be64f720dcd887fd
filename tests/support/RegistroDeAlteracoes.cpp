#include "support/RegistroDeAlteracoes.h"

namespace testing_support {

RegistroDeAlteracoes::RegistroDeAlteracoes(PlantDb& plant, const QString& esquema, const QString& tabela,
                                           const QString& coluna, const QString& valor)
    : plant_(plant), nome_(QStringLiteral("registro_%1_%2").arg(tabela, coluna).toLower()), esquema_(esquema) {
    if (plant.backend() == Backend::Sqlite) {
        tabela_ = esquema + QStringLiteral("__") + tabela;
        plant.script(QStringLiteral("CREATE TEMP TABLE %1 (v TEXT); "
                                    "CREATE TEMP TRIGGER %1_t AFTER UPDATE OF %2 ON %3 BEGIN INSERT INTO %1 (v) VALUES (%4); END")
                         .arg(nome_, coluna, tabela_, valor));
    } else {
        tabela_ = esquema + u'.' + tabela;
        plant.script(QStringLiteral("CREATE TABLE %1.%2 (n serial PRIMARY KEY, v text); "
                                    "CREATE FUNCTION %1.%2() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                    "INSERT INTO %1.%2 (v) VALUES (%3); RETURN NEW; END $$; "
                                    "CREATE TRIGGER %2 AFTER UPDATE OF %4 ON %5 FOR EACH ROW EXECUTE FUNCTION %1.%2()")
                         .arg(esquema, nome_, valor, coluna, tabela_));
    }
}

RegistroDeAlteracoes::~RegistroDeAlteracoes() {
    try {
        if (plant_.backend() == Backend::Sqlite)
            plant_.script(QStringLiteral("DROP TRIGGER %1_t; DROP TABLE %1").arg(nome_));
        else
            plant_.script(QStringLiteral("DROP TRIGGER %2 ON %3; DROP FUNCTION %1.%2(); DROP TABLE %1.%2")
                              .arg(esquema_, nome_, tabela_));
    } catch (const std::exception&) {  // a test that broke the session leaves a plant nobody uses again
    }
}

QStringList RegistroDeAlteracoes::valores() {
    if (plant_.backend() == Backend::Sqlite) return plant_.rows(QStringLiteral("SELECT v FROM %1 ORDER BY rowid").arg(nome_));
    return plant_.rows(QStringLiteral("SELECT v FROM %1.%2 ORDER BY n").arg(esquema_, nome_));
}

}  // namespace testing_support
