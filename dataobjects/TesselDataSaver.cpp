#include "dataobjects/TesselDataSaver.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"

#include <algorithm>
#include <exception>

namespace velora {

TTesselDataStorageBackgroundSaverThread::TTesselDataStorageBackgroundSaverThread(
    TTesselDataStorage& AStorage)
    : FStorage(AStorage) {}

TTesselDataStorageBackgroundSaverThread::~TTesselDataStorageBackgroundSaverThread() {
  Terminate();
  WaitFor();
}

void TTesselDataStorageBackgroundSaverThread::RequestSave() {
  FPending.store(true);
  FSignal.SetEvent();
}

void TTesselDataStorageBackgroundSaverThread::Execute() {
  while (!Terminated()) {
    std::uint32_t Wait = WaitInterval;
    if (FRetryDelay != 0 && FPending.load()) {
      // A retry is due at FRetryAt; requests wait for it.
      const auto Left =
          std::chrono::ceil<std::chrono::milliseconds>(FRetryAt - TClock::now()).count();
      Wait = Left <= 0 ? 0 : static_cast<std::uint32_t>(std::min<long long>(Left, Wait));
    }
    if (Wait > 0) {
      FSignal.WaitFor(Wait);
    }
    if (Terminated()) {
      break;
    }
    if (!FPending.load() || (FRetryDelay != 0 && TClock::now() < FRetryAt)) {
      continue;
    }
    SaveOnce();
  }
  // A stop does not drop what was asked for, not even a save waiting for its
  // retry; a save that gave up on the lock while stopping is not tried again.
  if (FPending.load() && !FLockGivenUp) {
    SaveOnce();
  }
}

bool TTesselDataStorageBackgroundSaverThread::AcquireReadLock() {
  bool Stopping = false;
  TClock::time_point GiveUpAt{};
  for (;;) {
    if (FStorage.ReadWriteMutex().BeginRead(LockStep) == TTesselWaitResult::wrSignaled) {
      return true;
    }
    if (Terminated()) {
      const TClock::time_point Now = TClock::now();
      if (!Stopping) {
        Stopping = true;
        GiveUpAt = Now + std::chrono::milliseconds(FStopLockWait.load());
      } else if (Now >= GiveUpAt) {
        return false;
      }
    }
  }
}

bool TTesselDataStorageBackgroundSaverThread::SaveOnce() {
  if (!AcquireReadLock()) {
    // Modified is still set: nothing was taken from the document.
    FLockGivenUp = true;
    ++FFailureCount;
    LogManager().AddEntry(TTesselLogEventType::letError,
                          Format(LoadResString(SBackgroundSaveAbandoned), {FStorage.FileName()}),
                          DataStorageLogNamespace);
    return false;
  }
  UString FileName;
  try {
    // With a registered copy class the lock is held only for the binary
    // snapshot, and the copy's own SaveToFile writes the file; without one
    // the document's form itself is made under the lock.
    const TTesselDataStorageFactory CopyFactory = FindDataStorageFactory(FStorage.ClassType());
    TTesselDataMemorySnapshot Snapshot(FStorage);
    TTesselMemoryStream Form;
    bool CreateBackups = false;
    TTesselDataFileFormat FileFormat = TTesselDataFileFormat::ffXML;
    {
      // What comes in from now on asks for a save of its own.
      FPending.store(false);
      struct TReadLockEnd {
        TTesselDataStorage& Storage;
        ~TReadLockEnd() { Storage.EndRead(); }
      } LockEnd{FStorage};
      FileName = FStorage.FileName();
      CreateBackups = FStorage.CreateBackups();
      FileFormat = FStorage.FileFormat();
      if (CopyFactory != nullptr) {
        Snapshot.Request();
      } else {
        FStorage.WriteForm(Form);
        FStorage.SetModified(false);
      }
    }
    if (CopyFactory != nullptr) {
      TTesselDataPtr<TTesselDataStorage> Copy = CopyFactory();
      Copy->AssignID(FStorage.ID());
      Copy->SetCreateBackups(CreateBackups);
      Copy->SetFileFormat(FileFormat);
      Copy->LoadFromMemorySnapshot(Snapshot);
      const TSaveFor For(FStorage, Copy.get());
      Copy->SaveToFile(FileName);
    } else if (!FileName.empty()) {
      const TSaveFor For(FStorage, nullptr);
      TTesselDataStorage::WriteFormToFile(FileName, Form, CreateBackups);
    }
  } catch (const Exception& E) {
    Failed(FileName, E.Message());
    return false;
  } catch (const std::exception& E) {
    Failed(FileName, FromUtf8(E.what()));
    return false;
  } catch (...) {
    Failed(FileName, LoadResString(SLogUnknownError));
    return false;
  }
  ++FSaveCount;
  FRetryDelay = 0;
  return true;
}

void TTesselDataStorageBackgroundSaverThread::Failed(const UString& AFileName,
                                                     UStringView AReason) {
  ++FFailureCount;
  // The snapshot cleared Modified; a change that came in since set it again
  // anyway. Either way the document is not on disk.
  FStorage.SetModified(true);
  FPending.store(true);
  FRetryDelay = FRetryDelay == 0 ? FFirstRetryDelay.load()
                                 : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                       std::uint64_t{FRetryDelay} * 2, FMaxRetryDelay.load()));
  FRetryAt = TClock::now() + std::chrono::milliseconds(FRetryDelay);
  LogManager().AddEntry(TTesselLogEventType::letError,
                        Format(LoadResString(SBackgroundSaveFailed), {AFileName, AReason}),
                        DataStorageLogNamespace);
}

} // namespace velora
