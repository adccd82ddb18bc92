#pragma once

#include <QStringView>
#include <QtGlobal>

// Stable pseudo-random numbers for decorative jitter and tilt: the same key and salt give the same number on
// every redraw and on both computers, so a jittered arrangement never moves and both partners see the same
// one. Callers that need several independent values for one item pass the same key with different salts.
namespace ZuvScatter {

// 64-bit FNV-1a of the key's UTF-8 bytes, with the salt mixed into the offset basis. Salt 0 gives the
// published FNV-1a hash. Allocates nothing.
quint64 hash(QStringView key, quint64 salt = 0);

// A number in 0 ... 0.9999 in steps of 0.0001 (never 1).
double unit(QStringView key, quint64 salt);

} // namespace ZuvScatter
