#pragma once

#include <QByteArray>
#include <QFile>

// Font files the process has mapped (the font engines read their fonts through such mappings): none once
// every engine is given back, and more as text is measured or drawn.
inline int mappedFontFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.endsWith(".ttf") || line.endsWith(".otf") || line.endsWith(".ttc"))
            ++count;
    return count;
}
