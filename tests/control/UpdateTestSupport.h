// What the update and launcher tests share: the GUI application, a loopback
// HTTP(S) server of their own, an Ed25519 key pair and a self-signed
// certificate made with OpenSSL.
#pragma once

#include <QApplication>
#include <QCoreApplication>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velora::test {

// The one application object of the program (created on first use, so any
// test file may ask for it).
inline QApplication& Application() {
  // Qt allows one application object per process, so one that a main function or another test has
  // already made is reused instead of building a second.
  if (auto* App = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    return *App;
  }
  // QApplication keeps references to the count and the argument array for its whole life, so all
  // three must outlive this call and cannot be plain locals.
  static int Argc = 1;
  static char Name[] = "velora_control_tests";
  static char* Argv[] = {Name, nullptr};
  // Made by the first call that gets here and not deleted, so no destructor of the application
  // runs among the static destructors at exit.
  static QApplication* App = new QApplication(Argc, Argv);
  return *App;
}

// Runs the event loop until APredicate holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& APredicate,
                      std::chrono::milliseconds ATimeout = std::chrono::seconds(10)) {
  // Makes sure an application object exists before events are processed for it.
  Application();
  const auto Until = std::chrono::steady_clock::now() + ATimeout;
  // The predicate is asked before the clock is read, so a condition that already holds succeeds
  // even with a time-out of zero, and one met during the last round still counts.
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > Until) {
      return false;
    }
    // Handles pending events for up to 20 ms and returns at once when there are none. The short
    // sleep after it keeps the loop from spinning and leaves time to other threads, such as that
    // of the loopback server.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// --- Keys and certificates ------------------------------------------------------------

struct TKeyPair {
  TKeyPair() {
    EVP_PKEY_CTX* Context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (Context == nullptr || EVP_PKEY_keygen_init(Context) != 1 ||
        EVP_PKEY_keygen(Context, &Key) != 1) {
      throw std::runtime_error("no Ed25519 key");
    }
    EVP_PKEY_CTX_free(Context);
  }
  TKeyPair(const TKeyPair&) = delete;
  TKeyPair& operator=(const TKeyPair&) = delete;
  ~TKeyPair() { EVP_PKEY_free(Key); }

  std::vector<std::uint8_t> PublicKey() const {
    // A raw Ed25519 public key is 32 bytes long; Length goes in as the room available and comes
    // back as the bytes written.
    std::vector<std::uint8_t> Raw(32);
    std::size_t Length = Raw.size();
    EVP_PKEY_get_raw_public_key(Key, Raw.data(), &Length);
    return Raw;
  }
  std::vector<std::uint8_t> Sign(const std::string& AMessage) const {
    std::vector<std::uint8_t> Signature(64);
    std::size_t Length = Signature.size();
    EVP_MD_CTX* Context = EVP_MD_CTX_new();
    // The digest argument must be null, because Ed25519 hashes the message itself. For the same
    // reason the message is signed in one call instead of being fed in pieces.
    EVP_DigestSignInit(Context, nullptr, nullptr, nullptr, Key);
    EVP_DigestSign(Context, Signature.data(), &Length,
                   reinterpret_cast<const unsigned char*>(AMessage.data()), AMessage.size());
    EVP_MD_CTX_free(Context);
    return Signature;
  }

  // Owned by this object and freed in its destructor, which is why copying is deleted: two copies
  // would free the same key.
  EVP_PKEY* Key = nullptr;
};

// A self-signed certificate for 127.0.0.1 and the TLS context of a server
// presenting it; the certificate is also written to a PEM file.
struct TSelfSignedServerCert {
  explicit TSelfSignedServerCert(const std::string& APemFile) : PemFile(APemFile) {
    EVP_PKEY_CTX* KeyContext = EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr);
    EVP_PKEY_keygen_init(KeyContext);
    // The curve has to be set between the init call and the key generation, as the generation
    // reads it from the context.
    EVP_PKEY_CTX_set_ec_paramgen_curve_nid(KeyContext, NID_X9_62_prime256v1);
    EVP_PKEY_keygen(KeyContext, &Key);
    EVP_PKEY_CTX_free(KeyContext);

    Cert = X509_new();
    // The stored number counts from zero, so 2 means X.509 version 3, the version that may carry
    // the extensions added below.
    X509_set_version(Cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
    // Valid from an hour ago until a day from now, so a small clock difference does not make the
    // fresh certificate look as if it were not valid yet.
    X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(Cert), 3600L * 24);
    X509_set_pubkey(Cert, Key);
    X509_NAME* Name = X509_get_subject_name(Cert);
    X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(Cert, Name);
    X509V3_CTX ExtContext;
    X509V3_set_ctx_nodb(&ExtContext);
    X509V3_set_ctx(&ExtContext, Cert, Cert, nullptr, nullptr, 0);
    // A client that connects to an IP address looks for it among the IP entries of the alternative
    // names. The CA flag lets the certificate serve as its own issuer when a client loads the PEM
    // file as a trusted root.
    for (const auto& [Nid, Value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* Extension = X509V3_EXT_conf_nid(nullptr, &ExtContext, Nid, Value);
      // The certificate takes a copy of the extension, so the one made here is still freed below;
      // -1 appends it at the end.
      X509_add_ext(Cert, Extension, -1);
      X509_EXTENSION_free(Extension);
    }
    // Has to come after the last change to the certificate, since the signature covers the fields
    // and extensions set above.
    X509_sign(Cert, Key, EVP_sha256());

    FILE* File = std::fopen(PemFile.c_str(), "w");
    PEM_write_X509(File, Cert);
    std::fclose(File);

    // The context takes its own references to the certificate and the key, so the destructor frees
    // the three separately without freeing anything twice.
    Context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(Context, Cert);
    SSL_CTX_use_PrivateKey(Context, Key);
  }
  TSelfSignedServerCert(const TSelfSignedServerCert&) = delete;
  TSelfSignedServerCert& operator=(const TSelfSignedServerCert&) = delete;
  ~TSelfSignedServerCert() {
    SSL_CTX_free(Context);
    X509_free(Cert);
    EVP_PKEY_free(Key);
  }

  std::string PemFile;
  EVP_PKEY* Key = nullptr;
  X509* Cert = nullptr;
  SSL_CTX* Context = nullptr;
};

// --- Loopback server ------------------------------------------------------------------

struct TRoute {
  TRoute() = default;
  TRoute(int AStatus, std::string ABody, std::size_t AStallAfter = std::string::npos,
         std::string AHeaders = {})
      : Status(AStatus), Body(std::move(ABody)), StallAfter(AStallAfter),
        Headers(std::move(AHeaders)) {}

  int Status = 200;
  std::string Body;
  // Bytes of the body sent before the server stops sending (and waits for the
  // client to go); npos: the whole body.
  std::size_t StallAfter = std::string::npos;
  // Headers added to the answer ("Location: ...\r\n").
  std::string Headers;
};

// Serves GET requests on 127.0.0.1, one connection at a time, from a table of
// routes; anything else is 404. With a TLS context it speaks https.
class TLoopbackServer {
public:
  // The TLS context is borrowed and not freed here, so its owner must outlive the server. Without
  // one the server speaks plain http.
  explicit TLoopbackServer(SSL_CTX* ATls = nullptr) : FTls(ATls) {
    FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so several servers or test runs do not collide;
    // getsockname then tells which port it was.
    Address.sin_port = 0;
    if (bind(FListener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
        listen(FListener, 8) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t Length = sizeof Address;
    getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length);
    FPort = ntohs(Address.sin_port);
    // Started last, because Run uses the listening socket at once and may not see it half set up.
    FThread = std::thread([this] { Run(); });
  }
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;
  ~TLoopbackServer() {
    // The flag is seen when the current poll runs out, after 50 ms at most while waiting for a
    // connection. The listener is closed after the join, so the thread cannot poll a descriptor
    // that is already closed.
    FStop.store(true);
    FThread.join();
    close(FListener);
  }

  std::string URL(const std::string& APath) const {
    return std::string(FTls != nullptr ? "https" : "http") + "://127.0.0.1:" +
           std::to_string(FPort) + APath;
  }
  void Route(const std::string& APath, TRoute ARoute) {
    // The server thread reads the table under the same lock, so routes may be added or replaced
    // while the server is running.
    std::lock_guard Lock(FMutex);
    FRoutes[APath] = std::move(ARoute);
  }
  // The request heads received so far.
  std::vector<std::string> Requests() const {
    std::lock_guard Lock(FMutex);
    return FRequests;
  }

private:
  void Run() {
    while (!FStop.load()) {
      pollfd Fd{FListener, POLLIN, 0};
      // The short time-out is what lets the loop look at FStop again when no client comes.
      if (poll(&Fd, 1, 50) <= 0) {
        continue;
      }
      const int Client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (Client >= 0) {
        Serve(Client);
        close(Client);
      }
    }
  }

  // Waits until the socket can be read (or has closed); false on stop or time-out.
  bool WaitReadable(int AFd, int AMilliseconds) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    while (!FStop.load() && std::chrono::steady_clock::now() < Until) {
      pollfd Fd{AFd, POLLIN, 0};
      if (poll(&Fd, 1, 20) > 0) {
        return true;
      }
    }
    return false;
  }

  void Serve(int AClient) {
    SSL* Tls = nullptr;
    if (FTls != nullptr) {
      Tls = SSL_new(FTls);
      SSL_set_fd(Tls, AClient);
      if (SSL_accept(Tls) != 1) { // e.g. the client refused the certificate
        SSL_free(Tls);
        return;
      }
    }
    const auto Receive = [&](char* ABuffer, int ASize) -> int {
      // A client that connects and then sends nothing is given up after five seconds, so it cannot
      // block the server for good.
      if (!WaitReadable(AClient, 5000)) {
        return -1;
      }
      return Tls != nullptr ? SSL_read(Tls, ABuffer, ASize)
                            : static_cast<int>(recv(AClient, ABuffer, static_cast<size_t>(ASize), 0));
    };
    const auto Send = [&](const char* AData, std::size_t ASize) {
      // One call may take just a part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
      // turns a write to a client that has left into an error instead of a SIGPIPE that would end
      // the test program.
      while (ASize > 0) {
        const int N = Tls != nullptr ? SSL_write(Tls, AData, static_cast<int>(ASize))
                                     : static_cast<int>(send(AClient, AData, ASize, MSG_NOSIGNAL));
        if (N <= 0) {
          return;
        }
        AData += N;
        ASize -= static_cast<std::size_t>(N);
      }
    };

    std::string Head;
    char Buffer[4096];
    // Reads up to the empty line that ends the request head; the 64 KiB limit stops a head that
    // does not end.
    while (Head.find("\r\n\r\n") == std::string::npos && Head.size() < 65536) {
      const int N = Receive(Buffer, sizeof Buffer);
      if (N <= 0) {
        break;
      }
      Head.append(Buffer, static_cast<std::size_t>(N));
    }
    std::string Path;
    const std::size_t Space = Head.find(' ');
    if (Space != std::string::npos) {
      // The path is the text between the first two spaces: in "GET /a HTTP/1.1" they stand at 3
      // and 6, so two characters from position 4 give "/a".
      Path = Head.substr(Space + 1, Head.find(' ', Space + 1) - Space - 1);
    }
    TRoute Route{404, "not found", std::string::npos, ""};
    {
      // The route is copied under the lock and answered without it, so a stalled answer does not
      // block Route or Requests in the test's thread.
      std::lock_guard Lock(FMutex);
      FRequests.push_back(Head);
      if (const auto It = FRoutes.find(Path); It != FRoutes.end()) {
        Route = It->second;
      }
    }
    // Content-Length names the whole body even when the route stalls, so the client knows that
    // bytes are still to come and keeps waiting.
    const std::string Answer = "HTTP/1.1 " + std::to_string(Route.Status) + " Status\r\n" +
                               "Content-Length: " + std::to_string(Route.Body.size()) + "\r\n" +
                               Route.Headers + "Connection: close\r\n\r\n";
    Send(Answer.data(), Answer.size());
    // With a body of 10 bytes and StallAfter 4, four bytes go out and the loop below waits; npos
    // is larger than any body, so the whole of it is sent.
    const std::size_t Count = std::min(Route.StallAfter, Route.Body.size());
    Send(Route.Body.data(), Count);
    if (Count < Route.Body.size()) {
      // Stalls until the client gives up (its socket becomes readable at EOF).
      while (!FStop.load()) {
        if (WaitReadable(AClient, 50)) {
          char Probe[256];
          // Zero means the client has closed and a negative result means an error; bytes that do
          // arrive are thrown away and the wait goes on.
          if (recv(AClient, Probe, sizeof Probe, MSG_DONTWAIT) <= 0) {
            break;
          }
        }
      }
    }
    if (Tls != nullptr) {
      SSL_shutdown(Tls);
      SSL_free(Tls);
    }
  }

  SSL_CTX* FTls;
  int FListener = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  mutable std::mutex FMutex;
  std::map<std::string, TRoute> FRoutes;
  std::vector<std::string> FRequests;
  std::thread FThread;
};

} // namespace velora::test
