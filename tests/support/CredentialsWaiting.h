#pragma once

// A credentials store's answers waited for, for tests that check what a store holds: the event loop runs
// until the answer comes (at most a minute, then the test's own check fails on the empty answer).

#include "backend/BackendErrors.h"
#include "backend/CredentialsStore.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <optional>

namespace CredentialsWaiting {

template <class Answer, class Ask> std::optional<Answer> answerOf(Ask ask)
{
    QObject context;
    QEventLoop loop;
    std::optional<Answer> answer;
    ask(&context, [&](Answer given) {
        answer = std::move(given);
        loop.quit();
    });
    if (!answer) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return answer;
}

inline CredentialsRead read(CredentialsStoring& store)
{
    return answerOf<CredentialsRead>([&](QObject* context, auto done) { store.read(context, done); })
        .value_or(CredentialsRead{std::nullopt, CredentialsReadProblem{CredentialsReadProblem::Kind::failed,
                                                                       QStringLiteral("no answer")}});
}

inline std::optional<BackendCredentials> load(CredentialsStoring& store)
{
    return read(store).credentials;
}

// The write's error; a "timed out" error when no answer came.
inline std::optional<CredentialsStoreError> save(CredentialsStoring& store,
                                                 const BackendCredentials& credentials)
{
    return answerOf<std::optional<CredentialsStoreError>>(
               [&](QObject* context, auto done) { store.save(credentials, context, done); })
        .value_or(CredentialsStoreError::keychain(24));
}

inline std::optional<CredentialsStoreError> clear(CredentialsStoring& store)
{
    return answerOf<std::optional<CredentialsStoreError>>(
               [&](QObject* context, auto done) { store.clear(context, done); })
        .value_or(CredentialsStoreError::keychain(24));
}

} // namespace CredentialsWaiting
