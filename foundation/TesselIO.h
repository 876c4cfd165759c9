// The adapters that put the value writer and reader on a stream, optionally
// through a buffer of their own.
//
// A buffered writer holds bytes back until its buffer is full: call FlushBuffer
// (it raises when the stream takes fewer bytes) before the stream is used or
// closed. Its destructor flushes too, but can only report a failure through the
// cleanup error handler, never raise it. A buffered reader reads ahead; its
// destructor (or FlushBuffer) sets the stream back right after the last byte
// handed out.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselStreams.h"

#include <cstdint>
#include <memory>

namespace velora {

class TTesselStreamWriter : public TTesselWriter {
  VELORA_CLASS(TTesselStreamWriter, TTesselWriter)
public:
  // A buffer of ABufferSize bytes when that is above 0, else none. The stream
  // is not owned.
  TTesselStreamWriter(TStream& AStream, std::int32_t ABufferSize);
  ~TTesselStreamWriter() override;

  // Writes the held bytes to the stream in one call; a short write raises
  // ETesselStreamWriterError. The buffer is empty afterwards either way.
  void FlushBuffer() override;
  std::int32_t Write(const void* ABuf, std::int32_t ACount) override;

  TStream& BaseStream() const noexcept { return FStream; }
  // The stream's position plus the bytes held.
  std::int64_t Position();
  // Writes out the held bytes, then moves the stream.
  void SetPosition(std::int64_t AValue);

private:
  std::int32_t Held() const noexcept { return static_cast<std::int32_t>(FWindow - FBuffer.get()); }

  TStream& FStream;
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::int32_t FBufferSize;
};

class TTesselStreamReader : public TTesselReader {
  VELORA_CLASS(TTesselStreamReader, TTesselReader)
public:
  // A buffer of ABufferSize bytes when that is above 0, else none. The stream
  // is not owned.
  TTesselStreamReader(TStream& AStream, std::int32_t ABufferSize);
  // Moves the stream back by the unread buffered bytes.
  ~TTesselStreamReader() override;

  bool CanRead() override { return Available(1); }
  // Moves the stream to the logical position and empties the buffer.
  void FlushBuffer() override;
  std::int32_t Read(void* ABuf, std::int32_t ACount) override;
  std::int64_t RemainingBytes() override;

  // Whether the stream's size minus the logical position is at least ACount.
  bool Available(std::int64_t ACount);

  TStream& BaseStream() const noexcept { return FStream; }
  // The stream's position minus the bytes still unread in the buffer.
  std::int64_t Position();
  // Moves the stream and empties the buffer.
  void SetPosition(std::int64_t AValue);

private:
  std::int32_t Unread() const noexcept { return static_cast<std::int32_t>(FWindowEnd - FWindow); }
  void Refill();

  TStream& FStream;
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::int32_t FBufferSize;
};

} // namespace velora
