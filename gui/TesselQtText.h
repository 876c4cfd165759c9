// Conversions between the system's texts and Qt's. Both are UTF-16, so the code
// units pass unchanged, lone surrogates included.
#pragma once

#include "foundation/TesselText.h"

#include <QString>

namespace velora {

inline QString ToQString(UStringView AText) {
  return QString(reinterpret_cast<const QChar*>(AText.data()),
                 static_cast<qsizetype>(AText.size()));
}

inline UString FromQString(const QString& AText) {
  return UString(reinterpret_cast<const char16_t*>(AText.utf16()),
                 static_cast<std::size_t>(AText.size()));
}

} // namespace velora
