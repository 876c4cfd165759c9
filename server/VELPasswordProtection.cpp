/*
 * Encrypts and decrypts single passwords and manages the key file behind them. OpenKeyFile opens
 * the file, has CreateKeyFile make it when it is missing and creation is allowed, checks the open
 * file and copies its bytes into an immutable object. Protect and Unprotect mirror each other in
 * byte order, layout and associated GUID bytes, so a change to one must be made in the other.
 * Unusable files and failures while encrypting raise EVELPasswordProtectionError; a value that
 * does not authenticate yields false.
 */
#include "server/VELPasswordProtection.h"

#include "foundation/TesselBase64.h"
#include "foundation/TesselFormat.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

struct TCipherContextFree {
  void operator()(EVP_CIPHER_CTX* AContext) const noexcept { EVP_CIPHER_CTX_free(AContext); }
};
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree>;

// ERR_get_error takes the oldest entry off the thread's error queue, so entries left behind by
// earlier calls would show up here as the cause.
[[noreturn]] void RaiseCryptoError() {
  char Text[256] = "";
  ERR_error_string_n(ERR_get_error(), Text, sizeof Text);
  throw EVELPasswordProtectionError(SPasswordCryptoError, {FromUtf8(Text)});
}

TCipherContext NewContext() {
  TCipherContext Context(EVP_CIPHER_CTX_new());
  if (!Context) {
    RaiseCryptoError();
  }
  return Context;
}

// The GUID's 16 bytes in the order of the binary form.
std::array<std::uint8_t, 16> GuidBytes(const TGUID& AnID) {
  // D1, D2 and D3 go in low byte first, D4 as it stands: a D1 of 0x01020304 gives 04 03 02 01.
  // Values already stored depend on this order; with another one they would no longer
  // authenticate.
  std::array<std::uint8_t, 16> Bytes{};
  for (int I = 0; I < 4; ++I) {
    Bytes[static_cast<std::size_t>(I)] = static_cast<std::uint8_t>(AnID.D1 >> (8 * I));
  }
  for (int I = 0; I < 2; ++I) {
    Bytes[static_cast<std::size_t>(4 + I)] = static_cast<std::uint8_t>(AnID.D2 >> (8 * I));
    Bytes[static_cast<std::size_t>(6 + I)] = static_cast<std::uint8_t>(AnID.D3 >> (8 * I));
  }
  for (int I = 0; I < 8; ++I) {
    Bytes[static_cast<std::size_t>(8 + I)] = AnID.D4[I];
  }
  return Bytes;
}

std::string SystemText(int AnError) {
  return std::strerror(AnError);
}

[[noreturn]] void RaiseFileError(UStringView AFileName, int AnError) {
  throw EVELPasswordProtectionError(SPasswordKeyFileError,
                                    {AFileName, FromUtf8(SystemText(AnError))});
}

struct TFileDescriptor {
  int Value = -1;
  ~TFileDescriptor() {
    if (Value >= 0) {
      ::close(Value);
    }
  }
};

// Makes the key file with a new key; false when another process made it first.
bool CreateKeyFile(const std::string& APath, UStringView AFileName) {
  const std::filesystem::path Folder = std::filesystem::path(APath).parent_path();
  if (!Folder.empty()) {
    std::error_code Error;
    std::filesystem::create_directories(Folder, Error);
    if (Error) {
      RaiseFileError(AFileName, Error.value());
    }
  }
  // The key is drawn before the file is made, so a failing random generator leaves no empty key
  // file behind.
  std::array<std::uint8_t, TVELPasswordProtection::KeySize> Key{};
  if (RAND_bytes(Key.data(), static_cast<int>(Key.size())) != 1) {
    RaiseCryptoError();
  }
  TFileDescriptor File;
  // O_EXCL makes creation fail when the name already exists, so of several processes starting
  // together one makes the key and the others get false.
  File.Value = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (File.Value < 0) {
    if (errno == EEXIST) {
      OPENSSL_cleanse(Key.data(), Key.size());
      return false;
    }
    RaiseFileError(AFileName, errno);
  }
  // The mode asked for at creation passes the umask; make sure of it.
  const bool Written =
      ::fchmod(File.Value, 0600) == 0 &&
      ::write(File.Value, Key.data(), Key.size()) == static_cast<ssize_t>(Key.size()) &&
      ::fsync(File.Value) == 0;
  // Saved at once, because the calls that follow may overwrite errno.
  const int Error = errno;
  OPENSSL_cleanse(Key.data(), Key.size());
  // A file left here would block the next O_EXCL creation, so it is removed before the error is
  // raised.
  if (!Written) {
    ::unlink(APath.c_str());
    RaiseFileError(AFileName, Error);
  }
  return true;
}

} // namespace

TVELPasswordProtection::~TVELPasswordProtection() {
  OPENSSL_cleanse(FKey.data(), FKey.size());
}

std::shared_ptr<const TVELPasswordProtection>
TVELPasswordProtection::OpenKeyFile(UStringView AFileName, bool DoCreate) {
  const std::string Path = ToUtf8(AFileName);
  // A pass that finds no file makes one and goes round to open it, so a new file meets the same
  // checks as an old one. Passes 0 and 1 may create; if the file is missing a third time, ENOENT
  // is raised as a file error.
  for (int Attempt = 0;; ++Attempt) {
    TFileDescriptor File;
    File.Value = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (File.Value < 0) {
      if (errno == ENOENT) {
        if (!DoCreate) {
          throw EVELPasswordProtectionError(SPasswordKeyFileMissing, {AFileName});
        }
        if (Attempt < 2) {
          CreateKeyFile(Path, AFileName);
          continue;
        }
      }
      if (errno == ELOOP) {
        throw EVELPasswordProtectionError(SPasswordKeyFileNotRegular, {AFileName});
      }
      RaiseFileError(AFileName, errno);
    }
    // The checks ask the open descriptor, not the path, so they hold for the very file that is
    // read below, even if the name is given to another file meanwhile.
    struct stat Status {};
    if (::fstat(File.Value, &Status) != 0) {
      RaiseFileError(AFileName, errno);
    }
    if (!S_ISREG(Status.st_mode)) {
      throw EVELPasswordProtectionError(SPasswordKeyFileNotRegular, {AFileName});
    }
    if (Status.st_uid != ::geteuid()) {
      throw EVELPasswordProtectionError(SPasswordKeyFileForeign, {AFileName});
    }
    // One bit for the group or others is enough to refuse the file: 0640 & 077 leaves 040, and the
    // message shows "0640".
    if ((Status.st_mode & 077) != 0) {
      char Mode[8];
      std::snprintf(Mode, sizeof Mode, "%04o", static_cast<unsigned>(Status.st_mode & 07777));
      throw EVELPasswordProtectionError(SPasswordKeyFileUnsafe, {AFileName, FromUtf8(Mode)});
    }
    if (Status.st_size != static_cast<off_t>(KeySize)) {
      throw EVELPasswordProtectionError(SPasswordKeyFileSize,
                                        {AFileName, static_cast<std::int64_t>(Status.st_size),
                                         static_cast<std::int64_t>(KeySize)});
    }
    std::array<std::uint8_t, KeySize> Key{};
    std::size_t Read = 0;
    // A read may deliver fewer bytes than asked, so the loop collects them. A return of 0 means
    // the file ended early and sets no errno, hence EIO.
    while (Read < KeySize) {
      const ssize_t N = ::read(File.Value, Key.data() + Read, KeySize - Read);
      if (N < 0 && errno == EINTR) {
        continue;
      }
      if (N <= 0) {
        const int Error = N < 0 ? errno : EIO;
        OPENSSL_cleanse(Key.data(), Key.size());
        RaiseFileError(AFileName, Error);
      }
      Read += static_cast<std::size_t>(N);
    }
    auto Result = std::make_shared<const TVELPasswordProtection>(Key);
    OPENSSL_cleanse(Key.data(), Key.size());
    return Result;
  }
}

bool TVELPasswordProtection::IsProtected(UStringView AStored) noexcept {
  return AStored.starts_with(UStringView(Marker));
}

UString TVELPasswordProtection::Protect(UStringView APassword, const TGUID& AnUserID) const {
  // Two bytes per code unit, low byte first: U+20AC becomes AC 20.
  std::vector<std::uint8_t> Plain(APassword.size() * 2);
  for (std::size_t I = 0; I < APassword.size(); ++I) {
    Plain[2 * I] = static_cast<std::uint8_t>(APassword[I] & 0xFF);
    Plain[2 * I + 1] = static_cast<std::uint8_t>(APassword[I] >> 8);
  }
  std::vector<std::uint8_t> Sealed(NonceSize + Plain.size() + TagSize);
  std::uint8_t* const Nonce = Sealed.data();
  std::uint8_t* const Cipher = Sealed.data() + NonceSize;
  std::uint8_t* const Tag = Cipher + Plain.size();
  const std::array<std::uint8_t, 16> Associated = GuidBytes(AnUserID);
  bool Done = false;
  {
    const TCipherContext Context = NewContext();
    int Length = 0;
    int Final = 0;
    // The chain stops at the first failure. The call with a null output feeds the GUID as
    // associated data and has to come before the password; the tag can be fetched only after the
    // final step.
    Done = RAND_bytes(Nonce, static_cast<int>(NonceSize)) == 1 &&
           EVP_EncryptInit_ex(Context.get(), EVP_aes_256_gcm(), nullptr, FKey.data(), Nonce) == 1 &&
           EVP_EncryptUpdate(Context.get(), nullptr, &Length, Associated.data(),
                             static_cast<int>(Associated.size())) == 1 &&
           EVP_EncryptUpdate(Context.get(), Cipher, &Length, Plain.data(),
                             static_cast<int>(Plain.size())) == 1 &&
           EVP_EncryptFinal_ex(Context.get(), Cipher + Length, &Final) == 1 &&
           EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize),
                               Tag) == 1;
  }
  OPENSSL_cleanse(Plain.data(), Plain.size());
  if (!Done) {
    RaiseCryptoError();
  }
  return UString(Marker) + Base64EncodeUString(Sealed);
}

bool TVELPasswordProtection::Unprotect(UStringView AStored, const TGUID& AnUserID,
                                       UString& APassword) const {
  if (!IsProtected(AStored)) {
    return false;
  }
  const UStringView Text = AStored.substr(std::char_traits<char16_t>::length(Marker));
  // 34 decoded bytes leave 6 for the ciphertext, three code units; 33 would leave 5, which is no
  // whole number of units, and are refused. The minimum of 28 is tested first because the unsigned
  // subtraction would wrap below it.
  std::vector<std::uint8_t> Sealed = Base64Decode(Text);
  // Only the canonical text of the bytes counts: the decoder skips what is
  // not Base64, and a value that was changed there must not pass either.
  if (Sealed.size() < NonceSize + TagSize || (Sealed.size() - NonceSize - TagSize) % 2 != 0 ||
      Base64EncodeUString(Sealed) != Text) {
    return false;
  }
  const std::size_t CipherSize = Sealed.size() - NonceSize - TagSize;
  const std::uint8_t* const Nonce = Sealed.data();
  const std::uint8_t* const Cipher = Sealed.data() + NonceSize;
  std::uint8_t* const Tag = Sealed.data() + NonceSize + CipherSize;
  const std::array<std::uint8_t, 16> Associated = GuidBytes(AnUserID);
  std::vector<std::uint8_t> Plain(CipherSize + 16);
  bool Done = false;
  {
    const TCipherContext Context = NewContext();
    int Length = 0;
    int Final = 0;
    // Plain is filled before the tag is checked: the final step compares it, so nothing may be
    // taken from Plain unless Done is true. On failure APassword keeps its old content.
    Done = EVP_DecryptInit_ex(Context.get(), EVP_aes_256_gcm(), nullptr, FKey.data(), Nonce) == 1 &&
           EVP_DecryptUpdate(Context.get(), nullptr, &Length, Associated.data(),
                             static_cast<int>(Associated.size())) == 1 &&
           EVP_DecryptUpdate(Context.get(), Plain.data(), &Length, Cipher,
                             static_cast<int>(CipherSize)) == 1 &&
           EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize),
                               Tag) == 1 &&
           EVP_DecryptFinal_ex(Context.get(), Plain.data() + Length, &Final) == 1;
  }
  if (Done) {
    APassword.resize(CipherSize / 2);
    for (std::size_t I = 0; I < APassword.size(); ++I) {
      APassword[I] = static_cast<char16_t>(Plain[2 * I] | (Plain[2 * I + 1] << 8));
    }
  }
  OPENSSL_cleanse(Plain.data(), Plain.size());
  // A failed check is an ordinary result, so its entries must not stay in the queue for a later
  // RaiseCryptoError to report.
  ERR_clear_error();
  return Done;
}

} // namespace velora
