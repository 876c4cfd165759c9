/*
 * Builds the timetable server out of its parts, then starts and stops it as one unit. The
 * constructor reads the settings and wires cache, users, services, remote server, daemon,
 * discovery responder and backup collector together, without listening. Start settles the data
 * folder, loads the users and only then opens the ports; Stop closes the entrances first and saves
 * last. FStarted decides whether either of them does anything. Refuse logs, notifies and throws,
 * so a part that already runs has to be stopped before it is called.
 */
#include "programs/host/VELServiceHost.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselFoundation.h"
#include "foundation/TesselI18n.h"
#include "foundation/TesselLogs.h"
#include "model/VELModelRegistration.h"
#include "platform/HostInfo.h"
#include "platform/VersionData.h"
#include "publishing/VELColors.h"
#include "publishing/VELSiteInfo.h"
#include "publishing/VELXMLExport.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELPasswordProtection.h"
#include "server/VELRemotePolicies.h"
#include "server/VELRemoteSettings.h"
#include "server/VELServerRegistration.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace velora {

namespace {

void Log(TTesselLogEventType AType, UStringView AText) {
  LogManager().AddEntry(AType, AText, VELHostLogNamespace);
}

UString MessageOf(const std::exception& E) {
  if (const auto* Own = dynamic_cast<const Exception*>(&E)) {
    return Own->Message();
  }
  return FromUtf8(E.what());
}

// "C:\...", "\\server\share", "..\plans": a folder as the Windows desktop
// wrote it, which names no folder here.
bool IsWindowsForm(UStringView AFolder) noexcept {
  if (AFolder.find(u'\\') != UStringView::npos) {
    return true;
  }
  // A drive letter counts without a backslash too: "D:plans" and "c:/plans" match, "/var/lib" does
  // not. The length test comes first and keeps the index in range for an empty or one-character
  // name.
  return AFolder.size() >= 2 && AFolder[1] == u':' &&
         ((AFolder[0] >= u'A' && AFolder[0] <= u'Z') || (AFolder[0] >= u'a' && AFolder[0] <= u'z'));
}

// The build's product version, "6.0.173.0".
UString BuildVersion() {
  const platform::TVersionData& Data = platform::ProgramVersionData();
  UString Result;
  for (int I = 0; I < 4; ++I) {
    if (I > 0) {
      Result.push_back(u'.');
    }
    Result += FromUtf8(std::to_string(Data.ProductVersion[I]));
  }
  return Result;
}

} // namespace

void RegisterVELServerHostClasses() {
  RegisterFoundationClasses();
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterVELModelClasses();
  RegisterVELRemoteClasses();
  RegisterTesselRemoteWorkspaceClasses();
  RegisterTesselRemoteUserWorkspaceClasses();
  RegisterVELHtmlExportformateClasses();
}

TVELServiceHost::TVELServiceHost(TVELServiceHostOptions AOptions) : FOptions(std::move(AOptions)) {
  if (FOptions.ProgramPath.empty()) {
    FOptions.ProgramPath = FromUtf8(platform::ExecutablePath());
  }
  RegisterVELServerHostClasses();
  FServerInfo = TTesselRemoteService::Create<TTesselRemoteServerInfoService>();
  FSessionService = TTesselRemoteService::Create<TTesselRemoteSessionService>();
  FWorkspaceService = TTesselRemoteService::Create<TTesselRemoteWorkspaceService>();

  FConfiguration = LoadServerConfiguration(FOptions.Paths);
  // Only a translation made here is taken down by the destructor; one that was already set up
  // stays as it is. The manager must exist before the language file is loaded into it.
  if (I18nManager() == nullptr) {
    InitializeTesselI18n();
    FOwnsTranslation = true;
  }
  FServerOptions = LoadServerOptions(FOptions.Paths);
  LoadLanguageFile(*FServerOptions, FOptions.ProgramPath, *I18nManager());
  // The captions of these come from the display language of this moment.
  RegisterVELBenutzerClasses();

  FStorageCache = std::make_unique<TVELStorageCache>(FConfiguration->SaveBackup());
  FStorageCache->SetSensitiveForFileChanges(FConfiguration->SensitiveForFileChanges());

  // What the information server's answers are made of: read once here.
  const TVELColors Colors = LoadColors(FOptions.Paths);
  FExportContext = std::make_unique<TVELExportContext>(
      Colors, LoadSiteInfo(FOptions.Paths), Clock(), InstallationVersions(FOptions.Paths),
      TVELExportFolders{FConfiguration->HTMLFolder()});
  FFormate = std::make_unique<TVELCurrentHtmlExportformate>(FConfiguration->HTMLFormatsFile());
  FFormate->LoadHtmlExportformate();
  FPlacardHandler = std::make_unique<TVELStorageCustomHandler>(
      *FExportContext, MakeXMLExportContext(FOptions.Paths, Colors, Clock()), *FFormate,
      TVELPlacardSettings{FConfiguration->HTMLFormatsFile(), FConfiguration->MessageCSSFile()});

  FAdminPassword = std::make_unique<TVELHostAdminPassword>(FOptions.Paths);
  FUsers = std::make_shared<TTesselRemoteUsersWorkspace>(*FAdminPassword);
  RegisterRemotePolicies(FUsers->Workspace().PolicyManager());

  const UString& ProductVersion = FOptions.Paths.ServerProductVersion;
  FServerInfo->SetServerVersion(ProductVersion.empty() ? BuildVersion() : ProductVersion);
  // A program file that cannot be read ends the start-up here.
  FServerInfo->SetServerTimeStamp(
      TTesselDateTime(TTesselFileSystem::GetLastWriteTime(FOptions.ProgramPath)));

  FServer = std::make_unique<TTesselRemoteServer>();
  FServer->SetUserValidation(TTesselRemoteUserValidation::uvWorkspace);
  FServer->SetVersion(RemoteProtocolVersion);
  FServer->ApplySettings(ReadRemoteServerSettings());
  FServer->WorkspaceManager().SetWorkspace(FUsers);
  FServer->AddService(*FWorkspaceService);
  FServer->AddService(*FServerInfo);
  FServer->AddService(*FSessionService);
  // Created later than the other three services because it needs the cache and the handler. The
  // handler is passed as a bare pointer and stays owned by the host.
  FStorageService =
      TTesselRemoteService::Create<TTesselRemoteStorageService>(*FStorageCache, FPlacardHandler.get());
  FServer->AddService(*FStorageService);

  FDaemon = std::make_unique<TTesselTCPRemoteDaemon>();
  FDaemon->SetServer(FServer.get());
  FDiscovery = std::make_unique<TTesselAutoDiscoveryListener>(UString(VELDiscoveryID));
  FDiscovery->SetLocalPort(FOptions.DiscoveryPort);

  // A negative lifetime is no age at which a backup may go: all are kept.
  const std::int32_t Days = FConfiguration->RemoveBackupAfter();
  // 30 days go through as 30 and 0 stays 0, while -1 and -2 both become 4294967295. The cast alone
  // would turn -2 into 4294967294.
  FBackupCollector = std::make_unique<TVeloraBackupGC>(
      DataFolderName(),
      Days < 0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(Days));

  FClientUsers = TVELBenutzerdaten::Create();
  FLoginData = TVELLoginData::Create(FOptions.Paths);
  try {
    FLoginData->LoadFromFile();
  } catch (const std::exception&) {
    // The server carries the client's login data without using it: a file it
    // cannot read leaves the values after construction.
  }
}

TVELServiceHost::~TVELServiceHost() {
  // A failed save makes Stop throw. An exception that left the destructor would end the program,
  // so it is logged here and the teardown goes on.
  try {
    Stop();
  } catch (const std::exception& E) {
    Log(TTesselLogEventType::letError, MessageOf(E));
  }
  // The explicit order matters: left to the compiler, the members would go in reverse order of
  // declaration, and the host would let go of the storage service before the server whose sessions
  // still tell it.
  FLoginData.reset();
  FClientUsers.reset();
  FBackupCollector.reset();
  FDiscovery.reset();
  FDaemon.reset();
  // The sessions it still holds tell the services as they go.
  FServer.reset();
  FStorageService.reset();
  FPlacardHandler.reset();
  FFormate.reset();
  FExportContext.reset();
  FStorageCache.reset();
  FUsers.reset();
  FAdminPassword.reset();
  FServerOptions.reset();
  FConfiguration.reset();
  FWorkspaceService.reset();
  FSessionService.reset();
  FServerInfo.reset();
  if (FOwnsTranslation) {
    FinalizeTesselI18n();
  }
}

void TVELServiceHost::Notify(void (TVELServiceNotifier::*AWhat)(UStringView), UStringView AStatus) {
  if (FOptions.Notifier != nullptr) {
    (FOptions.Notifier->*AWhat)(AStatus);
  }
}

// Declared noreturn, so callers write no return after it. Called inside a catch block, it replaces
// the caught exception with one whose message names the cause.
void TVELServiceHost::Refuse(const UString& AMessage) {
  Log(TTesselLogEventType::letError, AMessage);
  Notify(&TVELServiceNotifier::Status, AMessage);
  throw EVELServiceHostError(AMessage);
}

// Only names the folder, without a check or a refusal, so that the constructor can use it for the
// backup collector. ResolveDataFolder makes the same choice at the start, together with the
// checks; the two must go on agreeing.
UString TVELServiceHost::DataFolderName() const {
  const UString& Configured = FConfiguration->DataFolder();
  return Configured.empty() ? FOptions.Paths.ServerEmbeddedDataFolder : Configured;
}

UString TVELServiceHost::ResolveDataFolder() {
  const TVELSettingsLoadFailure& Failure = FConfiguration->LoadFailure();
  // Tested before the folder is looked at: after a failed load an empty DataFolder would say
  // nothing about what the file asks for, and the start would go on in the embedded folder.
  if (Failure.Failed) {
    Refuse(Format(LoadResString(SHostConfigurationFailed), {Failure.FileName, Failure.Message}));
  }
  const UString& Configured = FConfiguration->DataFolder();
  if (Configured.empty()) {
    const UString& Embedded = FOptions.Paths.ServerEmbeddedDataFolder;
    std::error_code Error;
    // An existing folder is no error here: the function then returns false but leaves the error
    // code clear, which is why the code is tested and not the result.
    std::filesystem::create_directories(ToUtf8(Embedded), Error);
    if (Error) {
      Refuse(Format(LoadResString(SHostDataFolderNotMade), {Embedded, FromUtf8(Error.message())}));
    }
    return Embedded;
  }
  if (IsWindowsForm(Configured)) {
    Refuse(Format(LoadResString(SHostDataFolderWindowsForm), {Configured}));
  }
  // A configured folder is not created: with a mistyped path, or a disk that is not mounted, the
  // server would otherwise come up on an empty folder instead of giving a message.
  if (!TTesselFileSystem::Exists(Configured)) {
    Refuse(Format(LoadResString(SHostDataFolderMissing), {Configured}));
  }
  return Configured;
}

void TVELServiceHost::LoadWorkspace() {
  const UString UsersFile =
      TTesselFilePath::Combine(FDataFolder, TVELServerConfiguration::UsersFileName);
  // One message covers the key file, the password file and the users file: whatever fails in here
  // refuses the start under the name of the users file, with the cause behind it.
  try {
    TTesselRemoteWorkspace& Workspace = FUsers->Workspace();
    if (!Workspace.PasswordProtection()) {
      Workspace.SetPasswordProtection(
          TVELPasswordProtection::OpenKeyFile(FOptions.Paths.ServerPasswordKeyFile));
    }
    // A first start: the administrator's password is made before the
    // workspace asks for it, and only its file's name is shown.
    if (!TTesselFileSystem::Exists(UsersFile) && FAdminPassword->MakePasswordFileWhenMissing()) {
      Log(TTesselLogEventType::letWarning,
          Format(LoadResString(SAdminPasswordFileMade), {FAdminPassword->FileName()}));
    }
    FUsers->Operations().LoadAtStart(FDataFolder, UsersFile);
  } catch (const std::exception& E) {
    Refuse(Format(LoadResString(SHostWorkspaceFailed), {UsersFile, MessageOf(E)}));
  }
  if (FUsers->Workspace().Modified()) {
    SaveWorkspace();
  }
}

void TVELServiceHost::SaveWorkspace() {
  TTesselRemoteWorkspace& Workspace = FUsers->Workspace();
  // A save the saver was asked for runs now; what came after it is saved here.
  Workspace.StopBackgroundSaver();
  if (!Workspace.Modified() || Workspace.FileName().empty()) {
    return;
  }
  try {
    const TTesselDataReadLock Lock(Workspace);
    Workspace.SaveToFile();
  } catch (const std::exception& E) {
    Log(TTesselLogEventType::letError,
        Format(LoadResString(SHostSaveFailed), {Workspace.FileName(), MessageOf(E)}));
    throw;
  }
}

void TVELServiceHost::Start() {
  if (FStarted) {
    return;
  }
  FDataFolder = ResolveDataFolder();
  LoadWorkspace();

  const UString& Host = FConfiguration->LocalHost();
  const std::uint16_t Port = FConfiguration->LocalPort();
  FDaemon->SetLocalHost(Host);
  FDaemon->SetLocalPort(Port);
  try {
    FDaemon->Start();
  } catch (const std::exception& E) {
    // Refuse throws, so the daemon is stopped first; the host's own Stop would not do it, as
    // FStarted is still false.
    FDaemon->Stop();
    Refuse(Format(LoadResString(SHostListenFailed),
                  {Host, static_cast<std::int32_t>(Port), MessageOf(E)}));
  }

  FDiscovery->SetLocalHost(Host);
  // The port is asked of the running daemon, because it is known for certain only once it is
  // bound.
  FDiscovery->PublicInfo().SetHostPort(FDaemon->ListenerPort());
  try {
    FDiscovery->Start();
  } catch (const std::exception& E) {
    FDiscovery->Stop();
    FDaemon->Stop();
    Refuse(Format(LoadResString(SHostDiscoveryFailed),
                  {static_cast<std::int32_t>(FOptions.DiscoveryPort), MessageOf(E)}));
  }

  FBackupCollector->Start();

  FStarted = true;
  const UString Status = Format(LoadResString(SHostStarted),
                                {static_cast<std::int32_t>(TCPPort()),
                                 static_cast<std::int32_t>(DiscoveryPort()), FDataFolder});
  Log(TTesselLogEventType::letInfo, Status);
  Notify(&TVELServiceNotifier::Ready, Status);
}

void TVELServiceHost::Stop() {
  if (!FStarted) {
    return;
  }
  // Cleared first, so the host already counts as stopped if the save at the end throws; a further
  // Stop, such as the destructor's, then returns at once.
  FStarted = false;
  const UString Stopping = LoadResString(SHostStopping);
  Log(TTesselLogEventType::letInfo, Stopping);
  Notify(&TVELServiceNotifier::Stopping, Stopping);
  // The order leads from the entrances to the stores: once discovery and daemon are closed nothing
  // new arrives, ending the sessions leaves their documents idle, and only then are cache and
  // workspace written. Saved earlier, they could miss a change that a connection still made.
  FBackupCollector->Stop();
  FDiscovery->Stop();
  FDaemon->Stop();
  FServer->ClearSessions();
  // Every item is idle now: each is written away (its failures are logged).
  FStorageCache->Clear();
  SaveWorkspace();
  const UString Stopped = LoadResString(SHostStopped);
  Log(TTesselLogEventType::letInfo, Stopped);
  Notify(&TVELServiceNotifier::Status, Stopped);
}

} // namespace velora
