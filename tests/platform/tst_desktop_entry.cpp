#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>
#include <QXmlStreamReader>

// The desktop entry is what makes a click on a twinkell: link start us (or reach the running instance through
// a second launch), so the keys that matter are pinned here; desktop-file-validate checks the rest.
class DesktopEntryTest : public QObject
{
    Q_OBJECT

private:
    QMap<QString, QString> m_entry;

private Q_SLOTS:
    void initTestCase()
    {
        QFile file(QStringLiteral(TWINKELL_DESKTOP_ENTRY));
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.errorString()));
        QString group;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (line.startsWith(u'[')) {
                group = line;
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            QVERIFY2(equals > 0, qPrintable(line));
            if (group == u"[Desktop Entry]")
                m_entry.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }

    void keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("application") << "Type"
                                     << "Application";
        QTest::newRow("name") << "Name"
                              << "Twinkell";
        // %u: a single URL, so an opened invite link arrives as our first argument.
        QTest::newRow("command") << "Exec"
                                 << "twinkell %u";
        QTest::newRow("notification source") << "X-GNOME-UsesNotifications"
                                             << "true";
    }

    void keys()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(m_entry.value(key), value);
    }

    void handlesTheTwinkellScheme()
    {
        const QStringList types = m_entry.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
        QVERIFY2(types.contains(QStringLiteral("x-scheme-handler/twinkell")), qPrintable(types.join(u';')));
    }

    // The entry names its icon by theme name; the project ships that icon beside it, as well-formed SVG.
    void namesTheIconThatShips()
    {
        const QString name = m_entry.value(QStringLiteral("Icon"));
        QVERIFY(!name.isEmpty());
        QFile icon(
            QFileInfo(QStringLiteral(TWINKELL_DESKTOP_ENTRY)).dir().filePath(name + QStringLiteral(".svg")));
        QVERIFY2(icon.open(QIODevice::ReadOnly), qPrintable(icon.fileName()));
        QXmlStreamReader xml(&icon);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QStringLiteral("svg"));
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
};

QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "tst_desktop_entry.moc"
