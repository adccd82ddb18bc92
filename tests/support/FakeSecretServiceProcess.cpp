#include "FakeSecretServiceProcess.h"

#include "ChildProcess.h"
#include "SecretServiceControl.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

FakeSecretServiceProcess::FakeSecretServiceProcess(QString program) : m_program(std::move(program)) {}

FakeSecretServiceProcess::~FakeSecretServiceProcess()
{
    stop();
}

bool FakeSecretServiceProcess::start()
{
    ChildProcess::endWithParent(m_process);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.start(m_program, {});
    if (!m_process.waitForStarted(waitMilliseconds)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(waitMilliseconds);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() ||
            !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            m_error = QStringLiteral("the fake Secret Service did not start: ") + QString::fromUtf8(log());
            return false;
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (line != "READY") {
        m_error = QStringLiteral("unexpected first line: ") + QString::fromUtf8(line) + QLatin1Char('\n') +
                  QString::fromUtf8(log());
        return false;
    }
    return true;
}

bool FakeSecretServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    const bool ended = ChildProcess::end(m_process, waitMilliseconds);
    log();
    return ended;
}

QByteArray FakeSecretServiceProcess::log()
{
    m_log += m_process.readAllStandardError();
    return m_log;
}

QDBusMessage FakeSecretServiceProcess::call(const QString& method, const QList<QVariant>& arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(SecretServiceControl::serviceName, SecretServiceControl::servicePath,
                                       QStringLiteral("app.twinkell.test.FakeSecretService"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, waitMilliseconds);
}

bool FakeSecretServiceProcess::holdWrites(bool hold)
{
    return call(QStringLiteral("HoldWrites"), {hold}).type() == QDBusMessage::ReplyMessage;
}

int FakeSecretServiceProcess::waitingPrompts()
{
    const QDBusMessage reply = call(QStringLiteral("WaitingPrompts"));
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toInt() : -1;
}

int FakeSecretServiceProcess::releasePrompts()
{
    const QDBusMessage reply = call(QStringLiteral("ReleasePrompts"));
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toInt() : -1;
}

QList<FakeSecretServiceProcess::Item> FakeSecretServiceProcess::items()
{
    const QDBusMessage reply = call(QStringLiteral("Items"));
    QList<Item> items;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return items;
    const QJsonArray stored = QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array();
    for (const QJsonValue& value : stored) {
        const QJsonObject object = value.toObject();
        Item item{object.value(u"path").toString(),
                  object.value(u"label").toString(),
                  {},
                  object.value(u"secret").toString().toUtf8()};
        const QJsonObject attributes = object.value(u"attributes").toObject();
        for (auto attribute = attributes.begin(); attribute != attributes.end(); ++attribute)
            item.attributes.insert(attribute.key(), attribute.value().toString());
        items.append(item);
    }
    return items;
}
