// The seed writers of the remote message fuzz programs: messages made by our
// pushes and written by our writer, each file the option byte and the bytes.
#pragma once

#include "fuzz/RemoteMessageFuzzSupport.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace velora::fuzz {

inline void WriteSeed(const std::string& AFolder, const std::string& AName, std::uint8_t AOptions,
                      TTesselPersistent& AMessage) {
  const std::vector<std::uint8_t> Bytes = WriteMessage(AMessage);
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(static_cast<char>(AOptions));
  File.write(reinterpret_cast<const char*>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
  if (!File) {
    std::fprintf(stderr, "cannot write %s/%s\n", AFolder.c_str(), AName.c_str());
    std::exit(1);
  }
}

// One item of every kind a request may carry.
inline void PushEveryPlainKind(TTesselRemoteParamsQueue& AQueue) {
  const TGUID Guid{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
  AQueue.PushObject(nullptr);
  auto Binary = std::make_unique<TTesselMemoryStream>();
  Binary->WriteBuffer("\x01\x02\x03", 3);
  AQueue.PushBinary(std::move(Binary));
  std::unique_ptr<TGraphic> Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetImage({0x42, 0x4D, 0x00, 0x01});
  AQueue.PushBitmap(Bitmap);
  std::unique_ptr<TGraphic> Icon = std::make_unique<TIcon>();
  Icon->SetImage({0x00, 0x00, 0x01, 0x00});
  AQueue.PushIcon(Icon);
  AQueue.PushBoolean(true);
  AQueue.PushChar(u'\u00DF');
  AQueue.PushSmallInt(-300);
  AQueue.PushShortInt(-7);
  AQueue.PushLongInt(123456);
  AQueue.PushInt64(-9876543210);
  AQueue.PushByte(200);
  AQueue.PushWord(60000);
  AQueue.PushLongWord(4000000000u);
  AQueue.PushSingle(1.5f);
  AQueue.PushDouble(-0.125);
  AQueue.PushExtended(3.25L);
  AQueue.PushCurrency(TCurrency::FromScaled(12345678));
  AQueue.PushDateTime(45000.5);
  AQueue.PushString(u"Stundenplan 2024/25");
  AQueue.PushGuid(Guid);
}

} // namespace velora::fuzz
