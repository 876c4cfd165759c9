/*
 * Checks the downloader from its public calls: files stored, error codes raised, limits, aborts,
 * redirections, the cache file and certificate checks. The fixture gives each test a fresh
 * temporary folder and a loopback server, and points VELORA_TEMP_DIR at the same folder that holds
 * the target. A test registers its routes first, then builds a download on the server's URL and
 * runs it. An abort comes back as false, while other failures arrive as an exception with a code.
 * Many tests end by listing the folder, so a partial or temporary file left behind counts as a
 * failure.
 */
#include "control/TesselURLDownload.h"

#include "support/ScopedEnvironment.h"
#include "tests/control/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace velora {
namespace {

using test::TLoopbackServer;
using test::TRoute;
namespace fs = std::filesystem;

// Reads in binary mode so the bytes compare exactly. A file that can't be opened gives an empty
// string, not an error.
std::string ReadFile(const std::string& APath) {
  std::ifstream In(APath, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Nothing but the target is left in the folder.
std::vector<std::string> FolderEntries(const std::string& AFolder) {
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(AFolder)) {
    Names.push_back(Entry.path().filename().string());
  }
  return Names;
}

class URLDownload : public ::testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running, so no download starts without a usable
  // folder.
  void SetUp() override {
    ASSERT_FALSE(Temp.Path().empty());
    Env.Set("VELORA_TEMP_DIR", Temp.Path());
  }
  std::string Target() const { return Temp.Path() + "/target.bin"; }

  // The code the download of APath raised (0: none).
  std::uint32_t FailureOf(const std::string& AURL) {
    // Each call uses a new download, so no state carries over from one URL to the next. A false
    // return from DownloadToFile also ends in 0, as only the exception is looked at.
    TTesselURLDownload Download(FromUtf8(AURL));
    Download.SetConnectTimeout(5);
    try {
      Download.DownloadToFile(FromUtf8(Target()));
    } catch (const ETesselURLDownloadError& E) {
      return E.ErrorCode();
    }
    return 0;
  }

  // The order matters: members are destroyed in reverse, so the server and the environment go
  // before the folder they were used with.
  TTempFolder Temp;
  TScopedEnvironment Env;
  TLoopbackServer Server;
};

TEST_F(URLDownload, StoresTheBodyAndAsksTheServerForTheNewestVersion) {
  Server.Route("/setup.bin", TRoute{200, std::string(100000, 'x')});
  std::vector<TTesselURLDownloadStatus> Statuses;
  TTesselURLDownload Download(FromUtf8(Server.URL("/setup.bin")));
  // Progress can report the same status many times in a row, so only changes are kept. The checks
  // below then need just the first and the last entry.
  Download.SetOnProgress([&](TTesselURLDownload& Sender, std::uint32_t, std::uint32_t,
                             TTesselURLDownloadStatus Status, bool&) {
    EXPECT_EQ(&Sender, &Download);
    if (Statuses.empty() || Statuses.back() != Status) {
      Statuses.push_back(Status);
    }
  });
  ASSERT_TRUE(Download.DownloadToFile(FromUtf8(Target())));
  EXPECT_EQ(ReadFile(Target()), std::string(100000, 'x'));
  EXPECT_EQ(FolderEntries(Temp.Path()), std::vector<std::string>{"target.bin"});
  ASSERT_FALSE(Statuses.empty());
  EXPECT_EQ(Statuses.front(), TTesselURLDownloadStatus::udsFindingResource);
  EXPECT_EQ(Statuses.back(), TTesselURLDownloadStatus::udsEndDownloadData);
  // ASSERT stops the test here if there was no request, because the next line reads element 0.
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_NE(Server.Requests()[0].find("Cache-Control: no-cache"), std::string::npos);
}

TEST_F(URLDownload, FailuresCarryTheirCodes) {
  Server.Route("/error", TRoute{500, "broken"});
  struct TCase {
    std::string URL;
    std::uint32_t Code;
  };
  // The two missing files, one over HTTP and one local, share a single code. The 500 answer and
  // the unknown scheme keep curl's own code.
  const TCase Cases[] = {
      {Server.URL("/missing"), INET_E_OBJECT_NOT_FOUND},
      {"file://" + Temp.Path() + "/no-such-file", INET_E_OBJECT_NOT_FOUND},
      {Server.URL("/error"), CURLE_HTTP_RETURNED_ERROR},
      {"gopher://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(FailureOf(Case.URL), Case.Code) << Case.URL;
    EXPECT_FALSE(fs::exists(Target())) << Case.URL;
  }
}

TEST_F(URLDownload, ErrorMessagesByCode) {
  struct TCase {
    std::uint32_t Code;
    const char16_t* Message;
  };
  // An unknown code is printed as a signed 32-bit number: 0x80070005 is 2147942405, and minus
  // 4294967296 that gives -2147024891. Code 0 yields the bare prefix.
  const TCase Cases[] = {
      {E_ABORT, u"Download-Fehler: Vorzeitiger Abbruch durch Benutzer."},
      {INET_E_RESOURCE_NOT_FOUND, u"Download-Fehler: Dom\u00E4ne wurde nicht gefunden."},
      {INET_E_OBJECT_NOT_FOUND, u"Download-Fehler: Datei wurde nicht gefunden."},
      {0, u"Download-Fehler: "},
      {0x80070005u, u"Download-Fehler: Unbekannter Fehler (-2147024891)."},
      {CURLE_PEER_FAILED_VERIFICATION, u"Download-Fehler: Unbekannter Fehler (60)."},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(ETesselURLDownloadError(Case.Code).Message(), Case.Message) << Case.Code;
  }
}

TEST_F(URLDownload, CurlResultsMapOntoTheSystemsCodes) {
  struct TCase {
    int Curl;
    long Response;
    std::uint32_t Code;
  };
  // The response number decides where curl's result alone is too coarse. CURLE_HTTP_RETURNED_ERROR
  // with 404 becomes "not found" but with 403 stays as it is; CURLE_FTP_COULDNT_RETR_FILE splits
  // the same way between 550 and 425.
  const TCase Cases[] = {
      {CURLE_OK, 200, 0},
      {CURLE_COULDNT_RESOLVE_HOST, 0, INET_E_RESOURCE_NOT_FOUND},
      {CURLE_HTTP_RETURNED_ERROR, 404, INET_E_OBJECT_NOT_FOUND},
      {CURLE_HTTP_RETURNED_ERROR, 403, CURLE_HTTP_RETURNED_ERROR},
      {CURLE_REMOTE_FILE_NOT_FOUND, 550, INET_E_OBJECT_NOT_FOUND},
      {CURLE_FTP_COULDNT_RETR_FILE, 550, INET_E_OBJECT_NOT_FOUND},
      {CURLE_FTP_COULDNT_RETR_FILE, 425, CURLE_FTP_COULDNT_RETR_FILE},
      {CURLE_FILE_COULDNT_READ_FILE, 0, INET_E_OBJECT_NOT_FOUND},
      {CURLE_ABORTED_BY_CALLBACK, 0, E_ABORT},
      {CURLE_OPERATION_TIMEDOUT, 0, CURLE_OPERATION_TIMEDOUT},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(DownloadResultCode(Case.Curl, Case.Response), Case.Code) << Case.Curl;
  }
}

TEST_F(URLDownload, BindStatusesConvert) {
  // 0 and 7 lie just outside the known range and 3 lies inside it, yet all three must give
  // udsUnknown.
  const std::pair<std::uint32_t, TTesselURLDownloadStatus> Cases[] = {
      {1, TTesselURLDownloadStatus::udsFindingResource},
      {2, TTesselURLDownloadStatus::udsConnecting},
      {3, TTesselURLDownloadStatus::udsUnknown}, // a redirection
      {4, TTesselURLDownloadStatus::udsBeginDownloadData},
      {5, TTesselURLDownloadStatus::udsDownloadingData},
      {6, TTesselURLDownloadStatus::udsEndDownloadData},
      {0, TTesselURLDownloadStatus::udsUnknown},
      {7, TTesselURLDownloadStatus::udsUnknown},
  };
  for (const auto& [Code, Status] : Cases) {
    EXPECT_EQ(BindStatusToDownloadStatus(Code), Status) << Code;
  }
}

TEST_F(URLDownload, AnAbortAnswersFalseAndKeepsNothing) {
  // The server stalls after 1000 of 50000 bytes, so the transfer is still incomplete when the
  // handler sees the first bytes and sets its abort flag.
  Server.Route("/slow", TRoute{200, std::string(50000, 's'), 1000});
  TTesselURLDownload Download(FromUtf8(Server.URL("/slow")));
  Download.SetOnProgress([](TTesselURLDownload&, std::uint32_t Transferred, std::uint32_t,
                            TTesselURLDownloadStatus, bool& UserAbort) {
    UserAbort = Transferred > 0;
  });
  EXPECT_FALSE(Download.DownloadToFile(FromUtf8(Target())));
  EXPECT_TRUE(FolderEntries(Temp.Path()).empty());
}

TEST_F(URLDownload, AbortFromAnotherThreadEndsAStalledTransfer) {
  Server.Route("/stall", TRoute{200, std::string(50000, 's'), 10});
  TTesselURLDownload Download(FromUtf8(Server.URL("/stall")));
  // With 10 bytes sent and then silence, no new data can wake the transfer. Abort has to take
  // effect by itself, from the other thread.
  std::thread Canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Download.Abort();
  });
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Download.DownloadToFile(FromUtf8(Target())));
  // The thread must be joined before it goes out of scope, since destroying a joinable std::thread
  // ends the program.
  Canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
  EXPECT_TRUE(FolderEntries(Temp.Path()).empty());
}

TEST_F(URLDownload, AStalledTransferTimesOut) {
  // A stall after 0 bytes: the server takes the request but sends none of the body, so the stall
  // timeout has to end the wait.
  Server.Route("/stall", TRoute{200, std::string(50000, 's'), 0});
  TTesselURLDownload Download(FromUtf8(Server.URL("/stall")));
  Download.SetStallTimeout(1);
  try {
    Download.DownloadToFile(FromUtf8(Target()));
    FAIL() << "a stalled transfer succeeded";
  } catch (const ETesselURLDownloadError& E) {
    EXPECT_EQ(E.ErrorCode(), static_cast<std::uint32_t>(CURLE_OPERATION_TIMEDOUT));
  }
  EXPECT_TRUE(FolderEntries(Temp.Path()).empty());
}

TEST_F(URLDownload, MoreThanTheLimitIsRefused) {
  Server.Route("/big", TRoute{200, std::string(5000, 'b')});
  TTesselURLDownload Download(FromUtf8(Server.URL("/big")));
  // The limit is inclusive: a body of 5000 bytes fails at 4999 and passes at 5000. The second run
  // also shows that the same object can be used again after a failure.
  Download.SetMaxSize(4999);
  try {
    Download.DownloadToFile(FromUtf8(Target()));
    FAIL() << "the limit was not kept";
  } catch (const ETesselURLDownloadError& E) {
    EXPECT_EQ(E.ErrorCode(), DownloadTooLarge);
  }
  EXPECT_TRUE(FolderEntries(Temp.Path()).empty());
  Download.SetMaxSize(5000);
  EXPECT_TRUE(Download.DownloadToFile(FromUtf8(Target())));
}

TEST_F(URLDownload, RedirectionsAreFollowed) {
  Server.Route("/file", TRoute{200, "content"});
  // npos means no stall. The last field is a raw header line, so it brings its own line ending.
  Server.Route("/moved", TRoute{302, "", std::string::npos, "Location: " + Server.URL("/file") + "\r\n"});
  TTesselURLDownload Download(FromUtf8(Server.URL("/moved")));
  ASSERT_TRUE(Download.DownloadToFile(FromUtf8(Target())));
  EXPECT_EQ(ReadFile(Target()), "content");
}

TEST_F(URLDownload, TheCacheFileIsReadOnlyInAPrivateFolderAndGoesWithTheObject) {
  Server.Route("/info/velora6server.updateinfo", TRoute{200, "<UpdateInfo/>"});
  // Declared outside the block so the path is still known after the download object is destroyed
  // and its folder has to be gone.
  std::string Folder;
  {
    TTesselURLDownload Download(FromUtf8(Server.URL("/info/velora6server.updateinfo")));
    UString CacheFile;
    ASSERT_TRUE(Download.DownloadToCacheFile(CacheFile));
    const std::string Path = ToUtf8(CacheFile);
    EXPECT_EQ(fs::path(Path).filename(), "velora6server.updateinfo");
    Folder = fs::path(Path).parent_path().string();
    EXPECT_EQ(fs::path(Folder).parent_path(), fs::path(Temp.Path()));
    struct stat Info {};
    ASSERT_EQ(stat(Folder.c_str(), &Info), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 lets only the owner enter
    // the folder, 0400 lets only the owner read the file.
    EXPECT_EQ(Info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(Path.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0400u);
    EXPECT_EQ(ReadFile(Path), "<UpdateInfo/>");
  }
  EXPECT_FALSE(fs::exists(Folder));
}

class URLDownloadTLS : public URLDownload {
protected:
  // The base class is built first, so Temp already exists when the certificate path is formed.
  // Cert must stay declared before TlsServer, which takes its context.
  URLDownloadTLS() : Cert(Temp.Path() + "/server.pem"), TlsServer(Cert.Context) {}
  test::TSelfSignedServerCert Cert;
  TLoopbackServer TlsServer;
};

TEST_F(URLDownloadTLS, ASelfSignedServerIsRefused) {
  TlsServer.Route("/setup.bin", TRoute{200, "secret setup"});
  TTesselURLDownload Download(FromUtf8(TlsServer.URL("/setup.bin")));
  try {
    // No CA file is set yet, so verification must fail before anything reaches the target.
    Download.DownloadToFile(FromUtf8(Target()));
    FAIL() << "an unverified server was trusted";
  } catch (const ETesselURLDownloadError& E) {
    EXPECT_EQ(E.ErrorCode(), static_cast<std::uint32_t>(CURLE_PEER_FAILED_VERIFICATION));
  }
  EXPECT_FALSE(fs::exists(Target()));
  // The same server is fine for a client told to trust its certificate.
  Download.SetCAFile(Cert.PemFile);
  ASSERT_TRUE(Download.DownloadToFile(FromUtf8(Target())));
  EXPECT_EQ(ReadFile(Target()), "secret setup");
}

} // namespace
} // namespace velora
