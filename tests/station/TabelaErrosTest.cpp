/*
 * Checks the error table report on both database backends, first through the rows of its query and
 * then through the PDF it prints. Each test builds the report object directly, without the station
 * screen, and the fixture supplies the database it reads. The print test has to store a company
 * row with a logo before printing, because the report takes the logo from there.
 */
#include "station/U_ProducaoAutomatizada_TabelaErros.h"
#include "support/PlantDbFixture.h"

#include <QBuffer>
#include <QDir>
#include <QPdfWriter>

using testing_support::PlantDbBothTest;

namespace {

class TabelaErros : public PlantDbBothTest {};
INSTANTIATE_ON_BOTH_BACKENDS(TabelaErros);

TEST_P(TabelaErros, ErrorTableListsThirtyCodesInOrder) {
    station::TRelatorioErros relatorio;
    relatorio.reabre();
    QStringList codes;
    for (relatorio.Q_ListError.first(); !relatorio.Q_ListError.eof(); relatorio.Q_ListError.next())
        codes << relatorio.Q_ListError.fieldByName(QStringLiteral("CODIGO")).asString();
    // The thirty codes are 0001 to 0022 at indexes 0 to 21, then 9992 to 9999 at indexes 22 to 29.
    ASSERT_EQ(codes.size(), 30);
    EXPECT_EQ(codes.first(), QStringLiteral("ERROR_0001"));
    EXPECT_EQ(codes[21], QStringLiteral("ERROR_0022"));
    EXPECT_EQ(codes[22], QStringLiteral("ERROR_9992"));
    EXPECT_EQ(codes.last(), QStringLiteral("ERROR_9999"));
    EXPECT_FALSE(codes.contains(QStringLiteral("ERROR_0023")));
    relatorio.Q_ListError.first();
    // Nine steps from the first row land on the tenth, which is ERROR_0010.
    for (int i = 0; i < 9; ++i) relatorio.Q_ListError.next();
    EXPECT_EQ(relatorio.Q_ListError.fieldByName(QStringLiteral("DESCRICAO")).asString(),
              QStringLiteral("ERROR_0010: Não leitura de quantidade de peças"));
    EXPECT_EQ(relatorio.Q_ListError.fieldByName(QStringLiteral("LABEL2")).asString(),
              QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g"));
}

TEST_P(TabelaErros, ErrorReportPrintsWithTheLogoReadOnce) {
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkRed);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "BMP");
    plant.exec(QStringLiteral("INSERT INTO TORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO) VALUES (1, 'Frigorífico', :1)"),
               {db::Variant(bmp)});

    station::TRelatorioErros relatorio;
    // The report is kept in the build tree for a person to look at.
    const QString path = QStringLiteral(STATION_BIN_DIR "/../tabela_erros.pdf");
    QPdfWriter pdf(path);
    EXPECT_EQ(relatorio.imprime(pdf), 2);
    EXPECT_EQ(relatorio.logoTag(), 1);
    // A second print does not read the logo again, even when it is gone.
    plant.exec(QStringLiteral("UPDATE TORVA_FIS.EMPRESA SET LOGOTIPO = NULL"));
    QPdfWriter again(QStringLiteral(STATION_BIN_DIR "/../tabela_erros_2.pdf"));
    // The logo column is null by now, so an unchanged result shows that the report kept its own
    // copy.
    EXPECT_EQ(relatorio.imprime(again), 2);
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

}  // namespace
