/*
 * Builds exception texts: a constructor looks up or formats the message and passes it to
 * SetMessage, which stores the UTF-16 text and its UTF-8 copy together.
 */
#include "foundation/TesselExceptions.h"

#include "platform/Win32Errors.h"

namespace velora {

Exception::Exception(UString AMessage) {
  SetMessage(std::move(AMessage));
}

Exception::Exception(const TResString& AResString) {
  SetMessage(LoadResString(AResString));
}

Exception::Exception(const TResString& AFormat, TFormatArgs AArgs) {
  SetMessage(Format(LoadResString(AFormat), AArgs));
}

Exception::Exception(UStringView AFormat, TFormatArgs AArgs) {
  SetMessage(Format(AFormat, AArgs));
}

void Exception::SetMessage(UString AMessage) {
  FMessage = std::move(AMessage);
  // Converted here because what() is noexcept and returns a pointer into this copy.
  FWhat = ToUtf8(FMessage);
}

UString CleanSystemMessage(UStringView AText) {
  std::size_t N = AText.size();
  while (N > 0 && (AText[N - 1] <= u' ' || AText[N - 1] == u'.')) {
    --N;
  }
  return UString(AText.substr(0, N));
}

ETesselWin32Error::ETesselWin32Error() : ETesselWin32Error(platform::GetLastError()) {}

ETesselWin32Error::ETesselWin32Error(std::uint32_t AnErrorCode)
    : ETesselException(UString()), FErrorCode(AnErrorCode),
      FErrorMsg(CleanSystemMessage(platform::SysErrorMessage(AnErrorCode))) {
  // Set in the body because the text needs both fields, and they are initialised after the base.
  SetMessage(Format(LoadResString(SWin32Error), {FErrorCode, FErrorMsg}));
}

} // namespace velora
