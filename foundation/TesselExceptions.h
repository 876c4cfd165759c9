// The exception family.
//
// `Exception` stands in for the platform's base exception: it carries the message
// text. Every exception the system defines derives from `ETesselException`. An
// exception is made with a finished message, or with a resource string as format
// and its arguments (the text is looked up at the moment of raising, so it is
// translated).
#pragma once

#include "foundation/TesselFormat.h"
#include "foundation/TesselResources.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace velora {

VELORA_RESOURCESTRING(SWin32Error, u"Systemfehler (Fehlercode: %d).\r\n%s");
VELORA_RESOURCESTRING(SSingletonError, u"Eine zweite Instanz der Klasse \"%s\" ist nicht erlaubt.");
VELORA_RESOURCESTRING(SStaticClassError,
                      u"Eine Instanz der Klasse \"%s\" darf nicht abgelegt werden.");
VELORA_RESOURCESTRING(SAssignError, u"Inhaltszweisung wird nicht unterst\u00FCtzt.");
VELORA_RESOURCESTRING(SRTTIError, u"Eigenschaft wurde nicht gefunden.");
VELORA_RESOURCESTRING(SWriterError, u"Es konnten nicht alle Daten geschrieben werden.");
VELORA_RESOURCESTRING(SReaderError, u"Es konnten nicht alle Daten gelesen werden.");
VELORA_RESOURCESTRING(SStreamAbort, u"Datentransfer wurde vorzeitig abgebrochen.");
// Texts of the run-time library stand-ins.
VELORA_RESOURCESTRING(SInvalidInteger, u"'%s' ist kein g\u00FCltiger Integerwert.");
VELORA_RESOURCESTRING(SInvalidFloat, u"'%s' ist kein g\u00FCltiger Gleitkommawert.");
VELORA_RESOURCESTRING(SInvalidFormat,
                      u"Format '%s' ung\u00FCltig oder nicht kompatibel mit Argument");
VELORA_RESOURCESTRING(SArgumentOutOfRange, u"Argument is out of range.");
VELORA_RESOURCESTRING(SNotSupported,
                      u"Diese Operation wird auf diesem System nicht unterst\u00FCtzt.");

class Exception : public std::exception {
public:
  explicit Exception(UString AMessage);
  explicit Exception(const TResString& AResString);
  Exception(const TResString& AFormat, TFormatArgs AArgs);
  Exception(UStringView AFormat, TFormatArgs AArgs);

  const UString& Message() const noexcept { return FMessage; }
  // The message in UTF-8, for logs and diagnostics.
  const char* what() const noexcept override { return FWhat.c_str(); }
  // The declared class name, as logs and the remote layer report it.
  virtual std::string_view ClassName() const noexcept { return "Exception"; }

protected:
  void SetMessage(UString AMessage);

private:
  UString FMessage;
  std::string FWhat;
};

} // namespace velora

// Declares an exception class that takes its parent's constructors.
#define VELORA_DECLARE_EXCEPTION(AName, AParent)                                                   \
  class AName : public AParent {                                                                   \
  public:                                                                                          \
    using AParent::AParent;                                                                        \
    std::string_view ClassName() const noexcept override { return #AName; }                        \
  }

namespace velora {

// Run-time library stand-ins.
VELORA_DECLARE_EXCEPTION(EConvertError, Exception);
VELORA_DECLARE_EXCEPTION(EStreamError, Exception);
VELORA_DECLARE_EXCEPTION(EArgumentException, Exception);
VELORA_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
VELORA_DECLARE_EXCEPTION(ENotSupportedException, Exception);

VELORA_DECLARE_EXCEPTION(ETesselException, Exception);

// A failed system call: the Windows error code the system reports (errno is
// mapped to it) and the system's text for it.
class ETesselWin32Error : public ETesselException {
public:
  // Takes the calling thread's last error code.
  ETesselWin32Error();
  explicit ETesselWin32Error(std::uint32_t AnErrorCode);
  std::string_view ClassName() const noexcept override { return "ETesselWin32Error"; }

  std::uint32_t ErrorCode() const noexcept { return FErrorCode; }
  const UString& ErrorMsg() const noexcept { return FErrorMsg; }

private:
  std::uint32_t FErrorCode;
  UString FErrorMsg;
};

VELORA_DECLARE_EXCEPTION(ETesselSingletonError, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselStaticClassError, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselAssignError, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselRTTIError, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselPersistentError, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselWriterError, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselReaderError, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselStreamWriterError, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselStreamAbort, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselCollectionError, ETesselException);
VELORA_DECLARE_EXCEPTION(ETesselMapError, ETesselException);

// The message of an ErrorMsg: trailing blanks, control characters and full stops removed.
UString CleanSystemMessage(UStringView AText);

} // namespace velora
