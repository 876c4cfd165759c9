/*
 * Carries out Windows-style service control calls by talking to systemd over D-Bus. A query,
 * start, stop or change of start type opens a connection of its own, takes a snapshot of the
 * unit's states into a TUnit, decides from it and drops the connection on return. Starts and stops
 * then queue a job and process signals until its removal is seen or a deadline passes; changes of
 * the start type edit unit files and reload the manager. Failures come back as false with a Win32
 * code, translated from D-Bus error names or errno values, as the last error.
 */
#include "platform/ServiceControlSystemd.h"

#include "platform/Win32Errors.h"

#include <systemd/sd-bus.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

namespace velora::platform {

namespace {

constexpr const char* ManagerName = "org.freedesktop.systemd1";
constexpr const char* ManagerPath = "/org/freedesktop/systemd1";
constexpr const char* ManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* UnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* ServiceInterface = "org.freedesktop.systemd1.Service";
// No trailing slash: sd_bus_path_encode puts one between this prefix and the encoded unit name.
constexpr const char* UnitPathPrefix = "/org/freedesktop/systemd1/unit";
// A polkit question may wait for the user to type a password.
constexpr std::uint64_t CallTimeoutUSec = 120ull * 1000 * 1000;

// Writes out queued messages and closes the connection before giving up the reference. A plain
// unref would not do: messages still queued hold references to the bus and could keep it alive.
struct TBusCloser {
  void operator()(sd_bus* ABus) const noexcept { sd_bus_flush_close_unref(ABus); }
};
using TBus = std::unique_ptr<sd_bus, TBusCloser>;

struct TMessageUnref {
  void operator()(sd_bus_message* AMessage) const noexcept { sd_bus_message_unref(AMessage); }
};
using TMessage = std::unique_ptr<sd_bus_message, TMessageUnref>;

struct TSlotUnref {
  void operator()(sd_bus_slot* ASlot) const noexcept { sd_bus_slot_unref(ASlot); }
};
using TSlot = std::unique_ptr<sd_bus_slot, TSlotUnref>;

struct TFree {
  void operator()(void* APointer) const noexcept { std::free(APointer); }
};

// Owns an sd_bus_error for one call. The strings in it may be allocated, so the destructor frees
// them, and copying is forbidden because two copies would free the same strings.
class TBusError {
public:
  TBusError() = default;
  TBusError(const TBusError&) = delete;
  TBusError& operator=(const TBusError&) = delete;
  ~TBusError() { sd_bus_error_free(&FError); }
  // Lets &Error be handed straight to sd-bus as its out parameter. The address of the wrapper
  // itself can therefore not be taken with a plain &.
  sd_bus_error* operator&() noexcept { return &FError; }
  const sd_bus_error* Get() const noexcept { return &FError; }

private:
  sd_bus_error FError{nullptr, nullptr, 0};
};

// What a refused call of the manager means for a caller of the service control manager.
enum class TCallKind : std::uint8_t {
  ckUnit,     // about the unit itself
  ckUnitFile, // a change of the unit files: a missing file is a missing service
};

// Turns a failed call into a Win32 code, the error name first and the errno second. The names come
// first because they tell apart cases that an errno would blur, such as a masked unit. AResult is
// the negative return value of the sd-bus call and counts only when the manager sent no error of
// its own, for instance when the call timed out locally.
std::uint32_t MapBusError(const sd_bus_error* AnError, int AResult, TCallKind AKind) {
  if (sd_bus_error_has_names(AnError, "org.freedesktop.systemd1.NoSuchUnit",
                             "org.freedesktop.DBus.Error.UnknownObject")) {
    return ERROR_SERVICE_DOES_NOT_EXIST;
  }
  if (sd_bus_error_has_name(AnError, "org.freedesktop.systemd1.UnitMasked")) {
    return ERROR_SERVICE_DISABLED;
  }
  if (sd_bus_error_has_names(AnError, "org.freedesktop.DBus.Error.AccessDenied",
                             "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                             "org.freedesktop.DBus.Error.AuthFailed")) {
    return ERROR_ACCESS_DENIED;
  }
  int Errno = sd_bus_error_is_set(AnError) ? sd_bus_error_get_errno(AnError) : -AResult;
  // An error without a usable errno must not reach MapErrno as zero or less, where it could pass
  // for success; it is reported as an I/O error.
  if (Errno <= 0) {
    Errno = EIO;
  }
  switch (Errno) {
  case EACCES:
  case EPERM:
    return ERROR_ACCESS_DENIED;
  case ETIMEDOUT:
    return ERROR_SERVICE_REQUEST_TIMEOUT;
  // ENOENT means a missing service only for calls that edit unit files; from other calls it goes
  // through the general errno table.
  case ENOENT:
    if (AKind == TCallKind::ckUnitFile) {
      return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    break;
  default:
    break;
  }
  return MapErrno(Errno);
}

bool Fail(std::uint32_t ACode) {
  SetLastError(ACode);
  return false;
}

bool FailCall(const TBusError& AnError, int AResult, TCallKind AKind = TCallKind::ckUnit) {
  return Fail(MapBusError(AnError.Get(), AResult, AKind));
}

// The bus address of a socket path: bytes outside the plain set as %XX.
std::string UnixAddress(const std::string& APath) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Result = "unix:path=";
  for (const char C : APath) {
    // Where char is signed, a byte of 0x80 or more would be negative and index Hex out of bounds;
    // the cast keeps both halves within 0 to 15.
    const auto U = static_cast<unsigned char>(C);
    if ((U >= '0' && U <= '9') || (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || U == '-' ||
        U == '_' || U == '/' || U == '.' || U == '\\') {
      Result += C;
    } else {
      Result += '%';
      Result += Hex[U >> 4];
      Result += Hex[U & 0xF];
    }
  }
  return Result;
}

// Connects to a manager's private socket without a bus daemon between. Returns 0 or a negative
// errno, and writes *ABus only on success, so a caller can fall back to another way with its
// pointer untouched.
int ConnectDirect(const std::string& ASocket, sd_bus** ABus) {
  // A socket that does not exist or cannot be reached is answered here, before a bus object is
  // made.
  if (::access(ASocket.c_str(), F_OK) != 0) {
    return -errno;
  }
  sd_bus* Bus = nullptr;
  int R = sd_bus_new(&Bus);
  if (R < 0) {
    return R;
  }
  // Owns the bus from here on, so that a failed address or start releases it; release() hands it
  // to the caller at the end.
  TBus Owner(Bus);
  const std::string Address = UnixAddress(ASocket);
  if ((R = sd_bus_set_address(Bus, Address.c_str())) < 0 || (R = sd_bus_start(Bus)) < 0) {
    return R;
  }
  *ABus = Owner.release();
  return 0;
}

// The service control interface on top of systemd. The options are the one thing kept between
// calls, so nothing read from the manager outlives the call that read it.
class TSystemdServiceControl final : public TServiceControl {
public:
  explicit TSystemdServiceControl(TSystemdServiceOptions AnOptions)
      : FOptions(std::move(AnOptions)) {}

  bool QueryConfig(const std::string& AMachineName, const std::string& AServiceName,
                   TServiceConfig& AConfig) override;
  bool QueryStatus(const std::string& AMachineName, const std::string& AServiceName,
                   TServiceStatus& AStatus) override;
  bool Start(const std::string& AMachineName, const std::string& AServiceName) override;
  bool Stop(const std::string& AMachineName, const std::string& AServiceName) override;
  bool ChangeStartType(const std::string& AMachineName, const std::string& AServiceName,
                       std::uint32_t AStartType) override;
  bool Create(const std::string&, const std::string&, const TServiceConfig&,
              const std::string&) override {
    return Fail(ERROR_NOT_SUPPORTED);
  }
  bool Delete(const std::string&, const std::string&) override { return Fail(ERROR_NOT_SUPPORTED); }

private:
  // A connection and the unit's object; false (last error set) when the
  // manager cannot be reached or the unit is not loaded.
  struct TUnit {
    TBus Bus;
    std::string Name;
    // The D-Bus object path made from Name; property reads use it, while the manager's own methods
    // are given Name.
    std::string Path;
    // The state when OpenUnit read it. RunJob does not refresh it, so it is stale once a job has
    // run.
    std::string ActiveState;
    std::string UnitFileState;
  };
  bool OpenUnit(const std::string& AMachineName, const std::string& AServiceName, TUnit& AUnit,
                bool AMaskedIsMissing = false);
  bool ReadString(TUnit& AUnit, const char* AnInterface, const char* AName, std::string& AValue);
  bool RunJob(TUnit& AUnit, const char* AMethod, const char* ATimeoutProperty);
  bool UnitFileCall(TUnit& AUnit, const char* AMethod, bool AForce, bool ARuntime = false);
  std::chrono::milliseconds JobBound(TUnit& AUnit, const char* ATimeoutProperty);

  TSystemdServiceOptions FOptions;
};

// The first step of the queries, starts, stops and start type changes: it fills AUnit with the
// connection, the names and the two states they decide on. With AMaskedIsMissing a masked unit is
// refused with ERROR_SERVICE_DISABLED; Start asks for this, while the others leave it off because
// they must be able to read, stop or unmask such a unit.
bool TSystemdServiceControl::OpenUnit(const std::string& AMachineName,
                                      const std::string& AServiceName, TUnit& AUnit,
                                      bool AMaskedIsMissing) {
  // Only the local manager is served, so any machine name is turned down before a connection is
  // made.
  if (!AMachineName.empty()) {
    return Fail(ERROR_NOT_SUPPORTED);
  }
  AUnit.Name = ServiceUnitName(FOptions, AServiceName);
  sd_bus* Bus = nullptr;
  const int R = FOptions.Connector ? FOptions.Connector(&Bus)
                                   : ConnectServiceManager(FOptions.UserManager, &Bus);
  // A connector that reports success but leaves the pointer null counts as a failure too; the code
  // below would use the null bus.
  if (R < 0 || Bus == nullptr) {
    return Fail(R == -EACCES || R == -EPERM ? ERROR_ACCESS_DENIED : RPC_S_SERVER_UNAVAILABLE);
  }
  AUnit.Bus.reset(Bus);
  char* Path = nullptr;
  // Escapes the characters an object path may not hold, so "veloraServer.service" becomes
  // ".../unit/veloraServer_2eservice" (0x2e is the dot). This is plain string work without a call
  // to the manager, and the result is ours to free.
  if (sd_bus_path_encode(UnitPathPrefix, AUnit.Name.c_str(), &Path) < 0) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  AUnit.Path = Path;
  std::free(Path);
  std::string LoadState;
  if (!ReadString(AUnit, UnitInterface, "LoadState", LoadState)) {
    return false;
  }
  // The manager answers for a unit without a file as well, with this load state instead of an
  // error, so a successful read does not yet prove that the service exists.
  if (LoadState == "not-found" || (AMaskedIsMissing && LoadState == "masked")) {
    return Fail(LoadState == "masked" ? ERROR_SERVICE_DISABLED : ERROR_SERVICE_DOES_NOT_EXIST);
  }
  return ReadString(AUnit, UnitInterface, "ActiveState", AUnit.ActiveState) &&
         ReadString(AUnit, UnitInterface, "UnitFileState", AUnit.UnitFileState);
}

bool TSystemdServiceControl::ReadString(TUnit& AUnit, const char* AnInterface, const char* AName,
                                        std::string& AValue) {
  TBusError Error;
  char* Value = nullptr;
  const int R = sd_bus_get_property_string(AUnit.Bus.get(), ManagerName, AUnit.Path.c_str(),
                                           AnInterface, AName, &Error, &Value);
  if (R < 0) {
    return FailCall(Error, R);
  }
  // sd-bus hands over an allocated copy: it is copied into AValue and then freed. A std::string
  // must not be built from a null pointer, hence the empty text.
  AValue = Value != nullptr ? Value : "";
  std::free(Value);
  return true;
}

// Gathers everything into locals first and fills AConfig at the end, so a failure on the way
// leaves the caller's structure as it was.
bool TSystemdServiceControl::QueryConfig(const std::string& AMachineName,
                                         const std::string& AServiceName, TServiceConfig& AConfig) {
  TUnit Unit;
  std::string Description;
  std::string User;
  if (!OpenUnit(AMachineName, AServiceName, Unit) ||
      !ReadString(Unit, UnitInterface, "Description", Description) ||
      !ReadString(Unit, ServiceInterface, "User", User)) {
    return false;
  }
  // ExecStart: a(sasbttttuii), the program, its arguments and the run's data.
  TBusError Error;
  sd_bus_message* Reply = nullptr;
  int R = sd_bus_get_property(Unit.Bus.get(), ManagerName, Unit.Path.c_str(), ServiceInterface,
                              "ExecStart", &Error, &Reply, "a(sasbttttuii)");
  if (R < 0) {
    return FailCall(Error, R);
  }
  // Program points into this message, so the reply has to live until the text has been copied into
  // Line.
  const TMessage ReplyOwner(Reply);
  std::string BinaryPath;
  if ((R = sd_bus_message_enter_container(Reply, 'a', "(sasbttttuii)")) < 0) {
    return Fail(MapErrno(-R));
  }
  // A result above 0 means there is a first command, 0 that the array is empty. An empty ExecStart
  // is no error: BinaryPath stays empty. Further commands are not read.
  if ((R = sd_bus_message_enter_container(Reply, 'r', "sasbttttuii")) > 0) {
    const char* Program = nullptr;
    char** Arguments = nullptr;
    if ((R = sd_bus_message_read(Reply, "s", &Program)) < 0 ||
        (R = sd_bus_message_read_strv(Reply, &Arguments)) < 0) {
      return Fail(MapErrno(-R));
    }
    // Starts with the path systemd executes and leaves out argument 0, which would otherwise
    // repeat the program: "/opt/a" with the arguments {"/opt/a", "-v"} gives the two parts
    // "/opt/a" and "-v".
    std::vector<std::string> Line{Program != nullptr ? Program : ""};
    for (char** A = Arguments; A != nullptr && *A != nullptr; ++A) {
      if (A != Arguments) { // the first is the program's own name
        Line.emplace_back(*A);
      }
      // sd_bus_message_read_strv allocates the array and each string in it, so the strings are
      // freed one by one and the array after the loop.
      std::free(*A);
    }
    std::free(Arguments);
    BinaryPath = JoinCommandLine(Line);
  } else if (R < 0) {
    return Fail(MapErrno(-R));
  }
  AConfig.ServiceType = SERVICE_WIN32_OWN_PROCESS;
  AConfig.ErrorControl = SERVICE_ERROR_NORMAL;
  if (Unit.UnitFileState == "enabled") {
    AConfig.StartType = SERVICE_AUTO_START;
  } else if (Unit.UnitFileState == "disabled") {
    AConfig.StartType = SERVICE_DEMAND_START;
  } else if (Unit.UnitFileState == "masked") {
    AConfig.StartType = SERVICE_DISABLED;
  } else {
    // No start type of the table: one the reading side cannot map.
    AConfig.StartType = std::numeric_limits<std::uint32_t>::max();
  }
  AConfig.BinaryPath = std::move(BinaryPath);
  AConfig.LoadOrderGroup.clear();
  AConfig.StartName = std::move(User);
  AConfig.DisplayName = std::move(Description);
  return true;
}

// Gives the state as it is at the moment of the call. After Start or Stop this is how a caller
// learns whether the job had its effect, since those report success for a failed job as well.
bool TSystemdServiceControl::QueryStatus(const std::string& AMachineName,
                                         const std::string& AServiceName, TServiceStatus& AStatus) {
  TUnit Unit;
  if (!OpenUnit(AMachineName, AServiceName, Unit)) {
    return false;
  }
  const std::string& S = Unit.ActiveState;
  AStatus.CheckPoint = 0;
  AStatus.WaitHint = 0; // a start or stop has waited for its job already
  if (S == "inactive" || S == "failed") {
    AStatus.CurrentState = SERVICE_STOPPED;
  } else if (S == "activating") {
    AStatus.CurrentState = SERVICE_START_PENDING;
  } else if (S == "deactivating") {
    AStatus.CurrentState = SERVICE_STOP_PENDING;
  } else if (S == "active" || S == "reloading") {
    AStatus.CurrentState = SERVICE_RUNNING;
  } else {
    // Zero is none of the SERVICE_ states, so a state not listed above is not taken for a running
    // or stopped service.
    AStatus.CurrentState = 0;
  }
  return true;
}

// How long RunJob may wait: the unit's own time-out plus the grace. Zero, the maximum value
// (systemd's infinity), a day or more and a failed read all fall back to DefaultTimeout. With the
// default grace, 90000000 microseconds give 90000 + 5000 = 95000 milliseconds.
std::chrono::milliseconds TSystemdServiceControl::JobBound(TUnit& AUnit,
                                                           const char* ATimeoutProperty) {
  TBusError Error;
  std::uint64_t USec = 0;
  std::chrono::milliseconds Timeout = FOptions.DefaultTimeout;
  if (sd_bus_get_property_trivial(AUnit.Bus.get(), ManagerName, AUnit.Path.c_str(),
                                  ServiceInterface, ATimeoutProperty, &Error, 't', &USec) >= 0 &&
      USec != 0 && USec != std::numeric_limits<std::uint64_t>::max() &&
      USec < 24ull * 3600 * 1000 * 1000) {
    // Rounds up, so that the wait is not shorter than the unit's time-out: 1500 microseconds
    // become (1500 + 999) / 1000 = 2 milliseconds, not 1.
    Timeout = std::chrono::milliseconds((USec + 999) / 1000);
  }
  return Timeout + FOptions.Grace;
}

// The JobRemoved signals seen on a connection: job paths with their result.
struct TJobWatch {
  std::vector<std::pair<std::string, std::string>> Removed;

  // Called from sd_bus_process with the TJobWatch as user data. It records the removal of every
  // job, not just ours, because the path of our job is not known yet when the match is set.
  // Returning 0 lets other handlers see the signal too; a message that cannot be read is skipped.
  static int OnJobRemoved(sd_bus_message* AMessage, void* AUserData, sd_bus_error*) {
    std::uint32_t Id = 0;
    const char* Job = nullptr;
    const char* Unit = nullptr;
    const char* Result = nullptr;
    if (sd_bus_message_read(AMessage, "uoss", &Id, &Job, &Unit, &Result) >= 0) {
      static_cast<TJobWatch*>(AUserData)->Removed.emplace_back(Job, Result);
    }
    return 0;
  }
  bool Seen(const std::string& AJob) const {
    for (const auto& [Job, Result] : Removed) {
      if (Job == AJob) {
        return true;
      }
    }
    return false;
  }
};

// Queues a start or stop job and waits for its end. True means that the manager accepted the job,
// not that the unit reached the wanted state.
bool TSystemdServiceControl::RunJob(TUnit& AUnit, const char* AMethod,
                                    const char* ATimeoutProperty) {
  sd_bus* Bus = AUnit.Bus.get();
  // The time-out is read and the clock started before the job is queued, so the time the method
  // call takes, an authorisation included, counts against the bound.
  const auto Deadline = std::chrono::steady_clock::now() + JobBound(AUnit, ATimeoutProperty);
  // The match comes first: the signal may arrive before the call's answer.
  TJobWatch Watch;
  sd_bus_slot* Slot = nullptr;
  int R = sd_bus_match_signal(Bus, &Slot, nullptr, ManagerPath, ManagerInterface, "JobRemoved",
                              &TJobWatch::OnJobRemoved, &Watch);
  if (R < 0) {
    return Fail(MapErrno(-R));
  }
  // Declared after Watch, so it is destroyed first: the match is gone before the object its
  // callback writes to.
  const TSlot SlotOwner(Slot);
  {
    // Without a subscription the manager may keep its signals to itself; a
    // refusal leaves the job's own client informed, which is enough.
    TBusError Ignored;
    (void)sd_bus_call_method(Bus, ManagerName, ManagerPath, ManagerInterface, "Subscribe", &Ignored,
                             nullptr, "");
  }
  TBusError Error;
  sd_bus_message* Reply = nullptr;
  // The mode "replace" lets this job take the place of a conflicting one already queued, such as a
  // stop of a unit that is still starting.
  R = sd_bus_call_method(Bus, ManagerName, ManagerPath, ManagerInterface, AMethod, &Error, &Reply,
                         "ss", AUnit.Name.c_str(), "replace");
  if (R < 0) {
    return FailCall(Error, R);
  }
  const TMessage ReplyOwner(Reply);
  const char* JobPath = nullptr;
  if ((R = sd_bus_message_read(Reply, "o", &JobPath)) < 0) {
    return Fail(MapErrno(-R));
  }
  // A copy, because JobPath points into the reply.
  const std::string Job = JobPath;
  // Until the job is gone or the bound has passed; the caller reads the state
  // either way, so neither a failed job nor the bound is an error here.
  while (!Watch.Seen(Job)) {
    // Handles one message at a time. A signal that arrived during the method call was only queued
    // and reaches the callback here, so Seen cannot turn true without this call.
    R = sd_bus_process(Bus, nullptr);
    if (R < 0) {
      break; // the connection is gone
    }
    // Something was handled and more may be queued: look at the job and process again before
    // sleeping. The deadline is checked once the queue is empty.
    if (R > 0) {
      continue;
    }
    const auto Now = std::chrono::steady_clock::now();
    if (Now >= Deadline) {
      break;
    }
    const auto Left = std::chrono::duration_cast<std::chrono::microseconds>(Deadline - Now);
    if (sd_bus_wait(Bus, static_cast<std::uint64_t>(Left.count())) < 0) {
      break;
    }
  }
  return true;
}

bool TSystemdServiceControl::Start(const std::string& AMachineName,
                                   const std::string& AServiceName) {
  TUnit Unit;
  if (!OpenUnit(AMachineName, AServiceName, Unit, true)) {
    return false;
  }
  // A unit in "activating" is not refused: the request goes to the manager and the call waits for
  // the job.
  if (Unit.ActiveState == "active" || Unit.ActiveState == "reloading") {
    return Fail(ERROR_SERVICE_ALREADY_RUNNING);
  }
  return RunJob(Unit, "StartUnit", "TimeoutStartUSec");
}

bool TSystemdServiceControl::Stop(const std::string& AMachineName,
                                  const std::string& AServiceName) {
  TUnit Unit;
  if (!OpenUnit(AMachineName, AServiceName, Unit)) {
    return false;
  }
  // "activating" passes, so a service that is still starting can be stopped.
  if (Unit.ActiveState == "inactive" || Unit.ActiveState == "failed") {
    return Fail(ERROR_SERVICE_NOT_ACTIVE);
  }
  return RunJob(Unit, "StopUnit", "TimeoutStopUSec");
}

// Sends one of the manager's unit file methods for this unit. AForce says whether the method takes
// a force argument at all, not its value: the value sent is 0. It has to match the method, or the
// manager rejects the signature.
bool TSystemdServiceControl::UnitFileCall(TUnit& AUnit, const char* AMethod, bool AForce,
                                          bool ARuntime) {
  sd_bus_message* Call = nullptr;
  int R = sd_bus_message_new_method_call(AUnit.Bus.get(), &Call, ManagerName, ManagerPath,
                                         ManagerInterface, AMethod);
  if (R < 0) {
    return Fail(MapErrno(-R));
  }
  const TMessage CallOwner(Call);
  // sd_bus_message_append_strv expects an array that ends with a null pointer.
  char* Files[] = {AUnit.Name.data(), nullptr};
  // EnableUnitFiles and MaskUnitFiles: (as files, b runtime, b force);
  // DisableUnitFiles and UnmaskUnitFiles: (as files, b runtime).
  if ((R = sd_bus_message_append_strv(Call, Files)) < 0 ||
      (R = sd_bus_message_append(Call, "b", ARuntime ? 1 : 0)) < 0 ||
      (AForce && (R = sd_bus_message_append(Call, "b", 0)) < 0)) {
    return Fail(MapErrno(-R));
  }
  TBusError Error;
  sd_bus_message* Reply = nullptr;
  R = sd_bus_call(AUnit.Bus.get(), Call, 0, &Error, &Reply);
  // Nothing in the reply is needed. After a failed call it is null, which sd-bus accepts here.
  sd_bus_message_unref(Reply);
  if (R < 0) {
    return FailCall(Error, R, TCallKind::ckUnitFile);
  }
  return true;
}

// Checks the value before connecting, so an unsuitable start type costs no call. Automatic start
// for a masked unit, for example, runs UnmaskUnitFiles, EnableUnitFiles and Reload in this order.
bool TSystemdServiceControl::ChangeStartType(const std::string& AMachineName,
                                             const std::string& AServiceName,
                                             std::uint32_t AStartType) {
  if (AStartType == SERVICE_BOOT_START || AStartType == SERVICE_SYSTEM_START) {
    return Fail(ERROR_NOT_SUPPORTED);
  }
  if (AStartType != SERVICE_AUTO_START && AStartType != SERVICE_DEMAND_START &&
      AStartType != SERVICE_DISABLED) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  TUnit Unit;
  if (!OpenUnit(AMachineName, AServiceName, Unit)) {
    return false;
  }
  const std::string& State = Unit.UnitFileState;
  // A start type that is set already is left alone: every change of the unit
  // files asks for an authorisation.
  if ((AStartType == SERVICE_AUTO_START && State == "enabled") ||
      (AStartType == SERVICE_DEMAND_START && State == "disabled") ||
      (AStartType == SERVICE_DISABLED && State == "masked")) {
    return true;
  }
  bool Ok = true;
  if (AStartType == SERVICE_DISABLED) {
    Ok = UnitFileCall(Unit, "MaskUnitFiles", true);
  } else {
    // systemd refuses to enable a masked unit, so the mask goes first. A runtime mask lies under
    // /run rather than /etc, and the runtime flag has to say which one to remove.
    if (State == "masked" || State == "masked-runtime") {
      Ok = UnitFileCall(Unit, "UnmaskUnitFiles", false, State == "masked-runtime");
    }
    if (Ok) {
      // Disabling also follows an unmask, because the links of an earlier enabling can still be
      // there under the mask.
      Ok = AStartType == SERVICE_AUTO_START ? UnitFileCall(Unit, "EnableUnitFiles", true)
                                            : UnitFileCall(Unit, "DisableUnitFiles", false);
    }
  }
  if (!Ok) {
    return false;
  }
  // The manager works from the unit files it has loaded, so the edits take hold with a reload. A
  // refused reload makes the whole change fail.
  TBusError Error;
  const int R = sd_bus_call_method(Unit.Bus.get(), ManagerName, ManagerPath, ManagerInterface,
                                   "Reload", &Error, nullptr, "");
  return R >= 0 || FailCall(Error, R);
}

} // namespace

std::unique_ptr<TServiceControl> CreateSystemdServiceControl(TSystemdServiceOptions AnOptions) {
  return std::make_unique<TSystemdServiceControl>(std::move(AnOptions));
}

// With the default options "veloraServerService" gives "veloraServer.service", "backup.timer"
// stays and "my.app" becomes "my.app.service", since ".app" is no unit suffix. The configured name
// is compared first, exactly and with case.
std::string ServiceUnitName(const TSystemdServiceOptions& AnOptions,
                            const std::string& AServiceName) {
  if (AServiceName == AnOptions.ServiceName) {
    return AnOptions.Unit;
  }
  static constexpr const char* Suffixes[] = {".service", ".socket", ".target", ".timer",
                                             ".mount",   ".path",   ".slice",  ".scope"};
  for (const char* Suffix : Suffixes) {
    if (AServiceName.ends_with(Suffix)) {
      return AServiceName;
    }
  }
  return AServiceName + ".service";
}

// A failed direct connection is no error by itself; the bus is tried next, and its result is the
// one reported.
int ConnectServiceManager(bool AUserManager, sd_bus** ABus) {
  sd_bus* Bus = nullptr;
  int R = 0;
  if (AUserManager) {
    const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
    // The variable has to hold an absolute path: "/run/user/1000" leads to
    // "/run/user/1000/systemd/private".
    if (Runtime != nullptr && *Runtime == '/' &&
        ConnectDirect(std::string(Runtime) + "/systemd/private", ABus) == 0) {
      return 0;
    }
    R = sd_bus_open_user(&Bus);
  } else {
    if (::geteuid() == 0 && ConnectDirect("/run/systemd/private", ABus) == 0) {
      return 0;
    }
    R = sd_bus_open_system(&Bus);
  }
  if (R < 0) {
    return R;
  }
  // Marks the calls as ready for a polkit question; without it the manager refuses where it would
  // need to ask. The longer time-out goes with it, as sd-bus would otherwise give up after 25
  // seconds while the user is still typing.
  sd_bus_set_allow_interactive_authorization(Bus, 1);
  sd_bus_set_method_call_timeout(Bus, CallTimeoutUSec);
  *ABus = Bus;
  return 0;
}

} // namespace velora::platform
