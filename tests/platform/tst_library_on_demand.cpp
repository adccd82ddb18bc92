#include "platform/LibraryOnDemand.h"

#include <QTest>

#include <zlib.h>

// Libraries opened when first needed: a present library's functions are found and callable, and a library or
// function that is missing says so instead of failing at a call.
class LibraryOnDemandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsAndCallsAFunction()
    {
        // zlib, which Qt itself loads: the version it tells is the one its header was written for.
        LibraryOnDemand library("libz.so.1");
        decltype(&::zlibVersion) version = nullptr;
        QVERIFY2(library.find(version, "zlibVersion"), qPrintable(library.error()));
        QCOMPARE(QByteArray(version()), QByteArray(ZLIB_VERSION));
        QVERIFY(library.error().isEmpty());
    }

    void missingLibraryOrFunction_data()
    {
        QTest::addColumn<QByteArray>("soname");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("named");

        QTest::newRow("no such library") << QByteArray("libtwinkell-absent.so.7") << QByteArray("zlibVersion")
                                         << QStringLiteral("libtwinkell-absent.so.7");
        QTest::newRow("no such function")
            << QByteArray("libz.so.1") << QByteArray("twinkell_absent") << QStringLiteral("twinkell_absent");
    }

    void missingLibraryOrFunction()
    {
        QFETCH(QByteArray, soname);
        QFETCH(QByteArray, function);
        QFETCH(QString, named);
        LibraryOnDemand library(soname.constData());
        decltype(&::zlibVersion) found = [] { return "left from before"; };
        QVERIFY(!library.find(found, function.constData()));
        QVERIFY(found == nullptr);
        QVERIFY2(library.error().contains(named), qPrintable(library.error()));
    }
};

QTEST_GUILESS_MAIN(LibraryOnDemandTest)
#include "tst_library_on_demand.moc"
