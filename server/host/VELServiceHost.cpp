/*
 * Builds, starts and stops the server. The constructor registers the classes, loads configuration,
 * options and language, then makes the users workspace, the server, its TCP daemon and the
 * discovery listener. Start settles the data folder, loads the workspace from it and only then
 * starts the daemon and the discovery; Stop ends them in reverse order and saves the workspace
 * last. Start reports its refusals through Refuse, which logs, notifies and throws. FStarted is
 * set only by a complete Start, and without it Stop does nothing.
 */
#include "server/host/VELServiceHost.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselFoundation.h"
#include "foundation/TesselI18n.h"
#include "foundation/TesselLogs.h"
#include "model/VELModelRegistration.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELPasswordProtection.h"
#include "server/VELRemotePolicies.h"
#include "server/VELRemoteSettings.h"
#include "server/VELServerRegistration.h"

#include <filesystem>
#include <system_error>

namespace velora {

namespace {

void Log(TTesselLogEventType AType, UStringView AText) {
  LogManager().AddEntry(AType, AText, VELHostLogNamespace);
}

// The program's own exceptions carry their text as a UString; the text of others is read as UTF-8.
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
  // Catches forms without a backslash: "D:/plans" and the bare "D:" count as Windows folders,
  // "1:/plans" does not.
  return AFolder.size() >= 2 && AFolder[1] == u':' &&
         ((AFolder[0] >= u'A' && AFolder[0] <= u'Z') || (AFolder[0] >= u'a' && AFolder[0] <= u'z'));
}

} // namespace

// The foundation's classes go first because the remote message classes must follow them. The
// Benutzer classes are left to the constructor, since their captions need the loaded language.
void RegisterVELServerHostClasses() {
  RegisterFoundationClasses();
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterVELModelClasses();
  RegisterVELRemoteClasses();
  RegisterTesselRemoteWorkspaceClasses();
  RegisterTesselRemoteUserWorkspaceClasses();
}

TVELServiceHost::TVELServiceHost(TVELServiceHostOptions AOptions) : FOptions(std::move(AOptions)) {
  RegisterVELServerHostClasses();

  FConfiguration = LoadServerConfiguration(FOptions.Paths);
  // A translation manager that already exists is used as it is and outlives the host; only one
  // made here is finalized by the destructor.
  if (I18nManager() == nullptr) {
    InitializeTesselI18n();
    FOwnsTranslation = true;
  }
  FServerOptions = LoadServerOptions(FOptions.Paths);
  LoadLanguageFile(*FServerOptions, FOptions.ProgramPath, *I18nManager());
  // The captions of these come from the display language of this moment.
  RegisterVELBenutzerClasses();

  // FUsers is built on this object, so it is made first and released after FUsers.
  FAdminPassword = std::make_unique<TVELHostAdminPassword>(FOptions.Paths);
  FUsers = std::make_shared<TTesselRemoteUsersWorkspace>(*FAdminPassword);
  RegisterRemotePolicies(FUsers->Workspace().PolicyManager());

  FServer = std::make_unique<TTesselRemoteServer>();
  FServer->SetUserValidation(TTesselRemoteUserValidation::uvWorkspace);
  FServer->SetVersion(RemoteProtocolVersion);
  FServer->ApplySettings(ReadRemoteServerSettings());
  FServer->WorkspaceManager().SetWorkspace(FUsers);

  FDaemon = std::make_unique<TTesselTCPRemoteDaemon>();
  FDaemon->SetServer(FServer.get());
  FDiscovery = std::make_unique<TTesselAutoDiscoveryListener>(UString(VELDiscoveryID));
  FDiscovery->SetLocalPort(FOptions.DiscoveryPort);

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
  // SaveWorkspace rethrows its error through Stop; an exception leaving a destructor would end the
  // process.
  try {
    Stop();
  } catch (const std::exception& E) {
    Log(TTesselLogEventType::letError, MessageOf(E));
  }
  // Released in reverse order of making: the daemon before the server whose plain pointer it was
  // given, the server before the workspace it was handed, the workspace before the password
  // object. The translation goes last.
  FLoginData.reset();
  FClientUsers.reset();
  FDiscovery.reset();
  FDaemon.reset();
  FServer.reset();
  FUsers.reset();
  FAdminPassword.reset();
  FServerOptions.reset();
  FConfiguration.reset();
  if (FOwnsTranslation) {
    FinalizeTesselI18n();
  }
}

// Calls the given notifier method with the status; a host without a notifier skips it.
void TVELServiceHost::Notify(void (TVELServiceNotifier::*AWhat)(UStringView), UStringView AStatus) {
  if (FOptions.Notifier != nullptr) {
    (FOptions.Notifier->*AWhat)(AStatus);
  }
}

// Never returns normally. The callers depend on that: ResolveDataFolder would otherwise go on with
// a folder it has just refused.
void TVELServiceHost::Refuse(const UString& AMessage) {
  Log(TTesselLogEventType::letError, AMessage);
  Notify(&TVELServiceNotifier::Status, AMessage);
  throw EVELServiceHostError(AMessage);
}

UString TVELServiceHost::ResolveDataFolder() {
  const TVELSettingsLoadFailure& Failure = FConfiguration->LoadFailure();
  // The constructor only kept the load failure. It stops the start here, before the initial values
  // could be taken for the configured ones.
  if (Failure.Failed) {
    Refuse(Format(LoadResString(SHostConfigurationFailed), {Failure.FileName, Failure.Message}));
  }
  const UString& Configured = FConfiguration->DataFolder();
  if (Configured.empty()) {
    const UString& Embedded = FOptions.Paths.ServerEmbeddedDataFolder;
    // A folder that already exists is no error here, so later starts pass as well.
    std::error_code Error;
    std::filesystem::create_directories(ToUtf8(Embedded), Error);
    if (Error) {
      Refuse(Format(LoadResString(SHostDataFolderNotMade), {Embedded, FromUtf8(Error.message())}));
    }
    return Embedded;
  }
  if (IsWindowsForm(Configured)) {
    Refuse(Format(LoadResString(SHostDataFolderWindowsForm), {Configured}));
  }
  // A configured folder is never created, unlike the embedded one: a mistyped path stops the start
  // instead of yielding an empty data folder.
  if (!TTesselFileSystem::Exists(Configured)) {
    Refuse(Format(LoadResString(SHostDataFolderMissing), {Configured}));
  }
  return Configured;
}

void TVELServiceHost::LoadWorkspace() {
  const UString UsersFile =
      TTesselFilePath::Combine(FDataFolder, TVELServerConfiguration::UsersFileName);
  try {
    TTesselRemoteWorkspace& Workspace = FUsers->Workspace();
    // Set once per host; a Start after a Stop keeps the protection already there.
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
  // Outside the try, so that a failed save is not reported as a failed load: it leaves Start as
  // the exception SaveWorkspace logged.
  if (FUsers->Workspace().Modified()) {
    SaveWorkspace();
  }
}

void TVELServiceHost::SaveWorkspace() {
  TTesselRemoteWorkspace& Workspace = FUsers->Workspace();
  // A save the saver was asked for runs now; what came after it is saved here.
  Workspace.StopBackgroundSaver();
  // Checked after the saver has stopped, because its last save may already have written
  // everything.
  if (!Workspace.Modified() || Workspace.FileName().empty()) {
    return;
  }
  try {
    const TTesselDataReadLock Lock(Workspace);
    Workspace.SaveToFile();
  } catch (const std::exception& E) {
    Log(TTesselLogEventType::letError,
        Format(LoadResString(SHostSaveFailed), {Workspace.FileName(), MessageOf(E)}));
    // Rethrown so that the caller cannot go on as if the data were on disk: Stop then ends without
    // reporting that the server has stopped.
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
    // Clears up whatever the failed start had already opened.
    FDaemon->Stop();
    Refuse(Format(LoadResString(SHostListenFailed),
                  {Host, static_cast<std::int32_t>(Port), MessageOf(E)}));
  }

  FDiscovery->SetLocalHost(Host);
  // Announces the port the listener reports, not the configured one; the two can differ for port
  // 0, where the system chooses.
  FDiscovery->PublicInfo().SetHostPort(FDaemon->ListenerPort());
  try {
    FDiscovery->Start();
  } catch (const std::exception& E) {
    // The daemon is already running at this point and must not keep serving after a refused start.
    FDiscovery->Stop();
    FDaemon->Stop();
    Refuse(Format(LoadResString(SHostDiscoveryFailed),
                  {static_cast<std::int32_t>(FOptions.DiscoveryPort), MessageOf(E)}));
  }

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
  // Cleared first, so that the destructor does not repeat a Stop whose save failed.
  FStarted = false;
  const UString Stopping = LoadResString(SHostStopping);
  Log(TTesselLogEventType::letInfo, Stopping);
  Notify(&TVELServiceNotifier::Stopping, Stopping);
  // Discovery ends before the daemon it announces. The save comes after the sessions are cleared,
  // so that it includes changes made up to then.
  FDiscovery->Stop();
  FDaemon->Stop();
  FServer->ClearSessions();
  SaveWorkspace();
  const UString Stopped = LoadResString(SHostStopped);
  Log(TTesselLogEventType::letInfo, Stopped);
  Notify(&TVELServiceNotifier::Status, Stopped);
}

} // namespace velora
