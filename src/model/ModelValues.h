#pragma once

#include "domain/json/Json.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// The popover's sections.
enum class AppSection { home, play, send, inbox, create, pair };

template <> struct json::EnumTable<AppSection>
{
    static constexpr std::array<std::pair<AppSection, const char16_t*>, 6> values{{
        {AppSection::home, u"home"},
        {AppSection::play, u"play"},
        {AppSection::send, u"send"},
        {AppSection::inbox, u"inbox"},
        {AppSection::create, u"create"},
        {AppSection::pair, u"pair"},
    }};
};

inline constexpr std::array<AppSection, 6> allAppSections{AppSection::home,   AppSection::play,
                                                          AppSection::send,   AppSection::inbox,
                                                          AppSection::create, AppSection::pair};

// One transient message line. Every toast has a fresh id, so the same text shown twice is two toasts.
struct ToastMessage
{
    enum class Kind { success, queued, error };

    QUuid id;
    QString text;
    Kind kind = Kind::success;

    bool operator==(const ToastMessage&) const = default;
};
