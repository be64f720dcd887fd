// Every test program runs with a Qt application object on the offscreen platform,
// so widgets, timers and queued calls behave as in the station.
//
// With STATION_TESTS_SEM_PULO=1 (as CI runs them) a skipped test fails the run: a part the
// machine lacks must not pass for a test that ran. Without it a skip stays a skip, its
// reason printed, on a developer's machine that lacks the part.
#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int resultado = RUN_ALL_TESTS();
    const ::testing::UnitTest& testes = *::testing::UnitTest::GetInstance();
    if (resultado != 0 || qgetenv("STATION_TESTS_SEM_PULO") != "1" || testes.skipped_test_count() == 0) return resultado;
    for (int i = 0; i < testes.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *testes.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
            if (suite.GetTestInfo(j)->result()->Skipped())
                std::fprintf(stderr, "PULADO (falha com STATION_TESTS_SEM_PULO=1): %s.%s\n", suite.name(), suite.GetTestInfo(j)->name());
    }
    return 1;
}
