// Byte streams: the abstract stream and the memory streams.
//
// These stand in for the run-time library's stream classes. File streams and
// compression streams derive from `TStream` elsewhere. Positions and counts are
// 64-bit; a memory stream keeps its bytes in one block from malloc, so that the
// block can be handed out (`TTesselMemoryStream::Extract`) and grown in place.
#pragma once

#include "foundation/TesselExceptions.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(SStreamReadError, u"Stream-Lesefehler");
VELORA_RESOURCESTRING(SStreamWriteError, u"Stream-Schreibfehler");
VELORA_RESOURCESTRING(SMemoryStreamError, u"Expandieren des Speicher-Stream nicht m\u00F6glich");

VELORA_DECLARE_EXCEPTION(EReadError, EStreamError);
VELORA_DECLARE_EXCEPTION(EWriteError, EStreamError);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Up to ACount bytes; returns how many were read (0 at the end).
  virtual std::int64_t Read(void* ABuffer, std::int64_t ACount) = 0;
  // Returns how many bytes were taken.
  virtual std::int64_t Write(const void* ABuffer, std::int64_t ACount) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t APosition) { Seek(APosition, TSeekOrigin::soBeginning); }
  // By default found by seeking to the end and back.
  virtual std::int64_t Size();
  // Streams that cannot change their size raise ENotSupportedException.
  virtual void SetSize(std::int64_t ASize);
  // Bytes from the position to the end, or -1 where the stream cannot tell (a
  // decompression stream, a pipe). Readers check counts from outside against it.
  // By default Size minus Position; a stream that cannot seek returns -1 here.
  virtual std::int64_t Remaining();

  // Exactly ACount bytes or EReadError.
  void ReadBuffer(void* ABuffer, std::int64_t ACount);
  // Exactly ACount bytes or EWriteError.
  void WriteBuffer(const void* ABuffer, std::int64_t ACount);
  // Copies ACount bytes from the source's position; 0 copies the whole source
  // from its start. Returns the number of bytes copied.
  std::int64_t CopyFrom(TStream& ASource, std::int64_t ACount);
};

// Frees a block from malloc; the deleter of blocks that memory streams hand out.
struct TMemoryBlockFree {
  void operator()(std::uint8_t* P) const noexcept { std::free(P); }
};
using TMemoryBlockPtr = std::unique_ptr<std::uint8_t[], TMemoryBlockFree>;

// A block of bytes with its owner in the type.
struct TTesselMemoryBlock {
  TMemoryBlockPtr Data;
  std::int64_t Size = 0;
};

// A stream over one block of memory. Positions beyond the end are allowed (reads
// there yield nothing); a negative position reads and writes nothing.
class TCustomMemoryStream : public TStream {
public:
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override { return FSize; }
  std::int64_t Remaining() override;

  std::uint8_t* Memory() const noexcept { return FMemory; }
  std::int64_t GetSize() const noexcept { return FSize; }
  std::int64_t GetPosition() const noexcept { return FPosition; }
  // Writes all bytes of the block to the stream.
  void SaveToStream(TStream& AStream) const;

protected:
  void SetPointer(std::uint8_t* AMemory, std::int64_t ASize) noexcept;

  std::uint8_t* FMemory = nullptr;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
};

// A growable memory stream. Bytes that growth adds are zero.
class TMemoryStream : public TCustomMemoryStream {
public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  void SetSize(std::int64_t ASize) override;

  std::int64_t Capacity() const noexcept { return FCapacity; }
  // Reserves ACapacity bytes; a capacity below the size shortens the stream.
  void SetCapacity(std::int64_t ACapacity);
  // Size, position and capacity 0; the block is freed.
  void Clear() noexcept;
  // Replaces the content by the whole of the stream (read from its start).
  void LoadFromStream(TStream& AStream);

protected:
  // Makes room for at least ASize bytes; grows geometrically.
  void Reserve(std::int64_t ASize);
  // Gives up the block without freeing it; the stream is left empty.
  std::uint8_t* ReleaseMemory() noexcept;

  std::int64_t FCapacity = 0;
};

// A read-only stream over a block of the caller's, neither copied nor freed.
// Writing takes nothing (so WriteBuffer raises EWriteError).
class TReadOnlyMemoryStream : public TCustomMemoryStream {
public:
  TReadOnlyMemoryStream(const void* AMemory, std::int64_t ASize);

  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
};

} // namespace velora
