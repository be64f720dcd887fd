#include "support/FalhaNaGravacao.h"

namespace testing_support {

FalhaNaGravacao::FalhaNaGravacao(PlantDb& plant, const QString& operacao, const QString& esquema, const QString& tabela,
                                 const QString& condicao, const QString& mensagem)
    : plant_(plant), nome_(QStringLiteral("falha_%1_%2").arg(operacao, tabela).toLower()) {
    const QString texto = u'\'' + QString(mensagem).replace(u'\'', QStringLiteral("''")) + u'\'';
    if (plant.backend() == Backend::Sqlite) {
        tabela_ = esquema + QStringLiteral("__") + tabela;
        plant.script(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, %5); END")
                         .arg(nome_, operacao, tabela_, condicao.isEmpty() ? QString() : QStringLiteral("WHEN ") + condicao, texto));
    } else {
        tabela_ = esquema + u'.' + tabela;
        plant.script(QStringLiteral("CREATE FUNCTION %1.%2() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                    "IF %3 THEN RAISE EXCEPTION '%', %6; END IF; "
                                    "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$; "
                                    "CREATE TRIGGER %2 BEFORE %4 ON %5 FOR EACH ROW EXECUTE FUNCTION %1.%2()")
                         .arg(esquema, nome_, condicao.isEmpty() ? QStringLiteral("TRUE") : condicao, operacao, tabela_, texto));
    }
    ativa_ = true;
}

FalhaNaGravacao::~FalhaNaGravacao() {
    try {
        remove();
    } catch (const std::exception&) {  // a test that broke the session leaves a plant nobody uses again
    }
}

void FalhaNaGravacao::remove() {
    if (!ativa_) return;
    ativa_ = false;
    if (plant_.backend() == Backend::Sqlite) {
        plant_.script(QStringLiteral("DROP TRIGGER %1").arg(nome_));
    } else {
        plant_.script(QStringLiteral("DROP TRIGGER %1 ON %2; DROP FUNCTION %3.%1()").arg(nome_, tabela_, tabela_.section(u'.', 0, 0)));
    }
}

}  // namespace testing_support
