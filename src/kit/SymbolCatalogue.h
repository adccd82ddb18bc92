#pragma once

#include "kit/Symbols.h"

// The catalogue's icon drawings, in grid units, for a stroke width in grid units.
SymbolShape buildSymbol(const QString& name, qreal stroke);

// Every name the catalogue knows, sorted.
const QStringList& catalogueNames();
