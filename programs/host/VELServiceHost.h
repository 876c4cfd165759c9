// The composition root of veloraServer: everything the server is made of,
// created in the start-up order of its units, and the start and stop
// sequences.
//
// Made at construction, in this order (nothing listens yet; the session-expiry
// and removed-documents timers of the remote server run from here on):
//   the class registrations; the server-info, session and workspace services
//   (1, 2, 3); the server configuration, the options, the language file, then
//   what takes its captions in the display language (the client user class,
//   the policy catalogue); the document cache (the configuration's SaveBackup
//   and SensitiveForFileChanges); the colours and the site owner of the
//   installation; the formats file the configuration names (HTMLFormatsFile,
//   the format classes registered before); the information-server handler on
//   them (the configuration's message style sheet); the users workspace; the
//   server-info
//   service's version (the installation's product version, else the build's)
//   and time stamp (the running program's last write); the remote server
//   (validation uvWorkspace, version "6.0.173") with the services 3, 1, 2 and
//   the storage service (4) on the cache and the handler; the TCP daemon on it; the discovery
//   responder "velora6.Server"; the backup collector for the data folder and
//   RemoveBackupAfter days; the client user list and the client login data
//   (loaded from its file, a failure ignored).
// Freed in the reverse order, the remote server before the services its
// sessions tell; a started host is stopped first.
//
// Start:
//   1. the data folder: an empty DataFolder means the embedded default
//      (the paths' ServerEmbeddedDataFolder, made when missing); a configured
//      folder that is missing or written in Windows form refuses the start, as
//      does a configuration file that failed to load;
//   2. the users workspace loaded from "velora.users" in the data folder under
//      its write lock, with the default administrator, and saved at once when
//      that changed it;
//   3. the daemon on the configuration's LocalHost and LocalPort (a busy port
//      refuses the start);
//   4. the discovery responder on the configuration's LocalHost and the
//      discovery port, announcing the port the daemon listens on;
//   5. the backup collector.
// A refused start is logged with its path or cause, reported to the service
// manager, undoes the steps already done and raises EVELServiceHostError.
//
// Stop: the backup collector, the discovery responder, the daemon (it waits
// for every connection), all sessions, then nothing accepted is lost: every
// cached document is written away (pending saves run, modified documents are
// saved), the workspace's pending background save runs and a modified
// workspace is saved.
//
// Start and Stop run on one thread (the program's main thread); a host can be
// started again after a stop, which loads the workspace from its file anew.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselUDPServer.h"
#include "placard/VELStorageCustomHandler.h"
#include "programs/host/VELAdminPassword.h"
#include "programs/host/VELHostSystemd.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELHtmlExportformate.h"
#include "server/TesselRemoteDaemon.h"
#include "server/TesselRemoteServer.h"
#include "server/TesselRemoteServerInfo.h"
#include "server/TesselRemoteSessionService.h"
#include "server/TesselRemoteStorageService.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/TesselRemoteWorkspaceService.h"
#include "server/VELBackupCollector.h"
#include "server/VELBenutzerdaten.h"
#include "server/VELLoginData.h"
#include "server/VELPaths.h"
#include "server/VELServerConfiguration.h"
#include "server/VELStorageCache.h"

#include <cstdint>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(SHostDataFolderMissing, u"Der Datenordner \"%s\" existiert nicht.");
VELORA_RESOURCESTRING(SHostDataFolderWindowsForm,
                      u"Der Datenordner \"%s\" ist in Windows-Form angegeben; hier ist ein "
                      u"Pfad wie \"/var/lib/...\" n\u00F6tig.");
VELORA_RESOURCESTRING(SHostDataFolderNotMade,
                      u"Der Datenordner \"%s\" kann nicht angelegt werden: %s");
VELORA_RESOURCESTRING(SHostConfigurationFailed,
                      u"Die Serverkonfiguration \"%s\" kann nicht geladen werden: %s");
VELORA_RESOURCESTRING(SHostWorkspaceFailed,
                      u"Die Benutzerdatei \"%s\" kann nicht geladen werden: %s");
VELORA_RESOURCESTRING(SHostListenFailed,
                      u"Der Server kann nicht an \"%s\", Port %d, gebunden werden: %s");
VELORA_RESOURCESTRING(SHostDiscoveryFailed,
                      u"Die Serversuche kann nicht an UDP-Port %d gebunden werden: %s");
VELORA_RESOURCESTRING(SHostStarted,
                      u"Server gestartet: TCP-Port %d, Serversuche UDP-Port %d, Datenordner "
                      u"\"%s\"");
VELORA_RESOURCESTRING(SHostStopping, u"Server wird gestoppt");
VELORA_RESOURCESTRING(SHostStopped, u"Server gestoppt");
VELORA_RESOURCESTRING(SHostSaveFailed, u"Die Datei \"%s\" kann nicht gespeichert werden: %s");

// The log namespace of the service host.
inline constexpr char16_t VELHostLogNamespace[] = u"Velora.Server.Host";
// What the discovery responder answers to, and where.
inline constexpr char16_t VELDiscoveryID[] = u"velora6.Server";
inline constexpr std::uint16_t VELDiscoveryPort = 8102;

// A refused start (the message names the cause).
VELORA_DECLARE_EXCEPTION(EVELServiceHostError, ETesselException);

struct TVELServiceHostOptions {
  // Where the installation's files lie.
  TVELInstallationPaths Paths;
  // The running program: its language file lies beside it, its last write is
  // the server's time stamp. Empty: the executable of this process.
  UString ProgramPath;
  // 0: a port of the system's choice (tests).
  std::uint16_t DiscoveryPort = VELDiscoveryPort;
  // Not owned; nullptr: nobody is told.
  TVELServiceNotifier* Notifier = nullptr;
};

// Adds every class the server reads or sends to the class registries, in the
// start-up order of their units (the first registration of a name wins, so
// repeating it changes nothing). The client user class comes separately,
// after the language file.
void RegisterVELServerHostClasses();

class TVELServiceHost {
public:
  explicit TVELServiceHost(TVELServiceHostOptions AOptions);
  ~TVELServiceHost();
  TVELServiceHost(const TVELServiceHost&) = delete;
  TVELServiceHost& operator=(const TVELServiceHost&) = delete;

  // See the top; raises EVELServiceHostError. Nothing when started.
  void Start();
  // See the top. Nothing when stopped.
  void Stop();
  bool Started() const noexcept { return FStarted; }

  // The data folder of the last start (empty before).
  const UString& DataFolder() const noexcept { return FDataFolder; }
  // The ports bound while started.
  std::uint16_t TCPPort() const noexcept { return FDaemon->ListenerPort(); }
  std::uint16_t DiscoveryPort() const noexcept { return FDiscovery->UDPServer().ListenerPort(); }

  const TVELInstallationPaths& Paths() const noexcept { return FOptions.Paths; }
  TVELServerConfiguration& Configuration() const noexcept { return *FConfiguration; }
  TVELServerOptions& ServerOptions() const noexcept { return *FServerOptions; }
  const TVELHostAdminPassword& AdminPassword() const noexcept { return *FAdminPassword; }
  TTesselRemoteUsersWorkspace& Users() const noexcept { return *FUsers; }
  TTesselRemoteServer& Server() const noexcept { return *FServer; }
  TTesselRemoteServerInfoService& ServerInfoService() const noexcept { return *FServerInfo; }
  TVELStorageCache& StorageCache() const noexcept { return *FStorageCache; }
  TVeloraBackupGC& BackupCollector() const noexcept { return *FBackupCollector; }
  TTesselTCPRemoteDaemon& Daemon() const noexcept { return *FDaemon; }
  TTesselAutoDiscoveryListener& Discovery() const noexcept { return *FDiscovery; }
  TVELBenutzerdaten& ClientUsers() const noexcept { return *FClientUsers; }
  TVELLoginData& LoginData() const noexcept { return *FLoginData; }
  TVELCurrentHtmlExportformate& HtmlExportformate() const noexcept { return *FFormate; }
  TVELStorageCustomHandler& PlacardHandler() const noexcept { return *FPlacardHandler; }

private:
  // Logs the failure, tells the service manager, raises.
  [[noreturn]] void Refuse(const UString& AMessage);
  // The folder the configuration names, or the embedded default.
  UString DataFolderName() const;
  UString ResolveDataFolder();
  void LoadWorkspace();
  void SaveWorkspace();
  void Notify(void (TVELServiceNotifier::*AWhat)(UStringView), UStringView AStatus);

  TVELServiceHostOptions FOptions;
  bool FOwnsTranslation = false;
  TTesselRemoteService::TPtr<TTesselRemoteServerInfoService> FServerInfo;
  TTesselRemoteService::TPtr<TTesselRemoteSessionService> FSessionService;
  TTesselRemoteService::TPtr<TTesselRemoteWorkspaceService> FWorkspaceService;
  TTesselDataPtr<TVELServerConfiguration> FConfiguration;
  TTesselDataPtr<TVELServerOptions> FServerOptions;
  std::unique_ptr<TVELStorageCache> FStorageCache;
  std::unique_ptr<TVELExportContext> FExportContext;
  std::unique_ptr<TVELCurrentHtmlExportformate> FFormate;
  std::unique_ptr<TVELStorageCustomHandler> FPlacardHandler;
  std::unique_ptr<TVELHostAdminPassword> FAdminPassword;
  std::shared_ptr<TTesselRemoteUsersWorkspace> FUsers;
  std::unique_ptr<TTesselRemoteServer> FServer;
  TTesselRemoteService::TPtr<TTesselRemoteStorageService> FStorageService;
  std::unique_ptr<TTesselTCPRemoteDaemon> FDaemon;
  std::unique_ptr<TTesselAutoDiscoveryListener> FDiscovery;
  std::unique_ptr<TVeloraBackupGC> FBackupCollector;
  TTesselDataPtr<TVELBenutzerdaten> FClientUsers;
  TTesselDataPtr<TVELLoginData> FLoginData;
  UString FDataFolder;
  bool FStarted = false;
};

} // namespace velora
