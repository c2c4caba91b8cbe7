// What a zip archive (.xlsx and .ods are zip archives) says it holds, read
// from its central directory before anything is unpacked: how many entries
// and how many bytes they unpack to. A small file that claims to unpack to
// gigabytes is refused before the spreadsheet reader inflates it.

export interface ZipContents {
  entries: number;
  unpackedBytes: number;
}

const END_RECORD = 0x06054b50;
const DIRECTORY_ENTRY = 0x02014b50;
const END_RECORD_SIZE = 22;
const MAX_COMMENT = 0xffff;
const ZIP64_MARK = 0xffffffff;

/** The archive's entry count and unpacked size, or null when it has no readable directory. */
export function zipContents(bytes: Uint8Array): ZipContents | null {
  if (bytes.length < END_RECORD_SIZE) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = -1;
  const lowest = Math.max(0, bytes.length - END_RECORD_SIZE - MAX_COMMENT);
  for (let at = bytes.length - END_RECORD_SIZE; at >= lowest; at--) {
    if (view.getUint32(at, true) === END_RECORD) {
      end = at;
      break;
    }
  }
  if (end < 0) return null;
  const entries = view.getUint16(end + 10, true);
  const directoryOffset = view.getUint32(end + 16, true);
  // Zip64 archives (beyond 4 GB or 65,535 entries) are never a shop's product list.
  if (directoryOffset === ZIP64_MARK || entries === 0xffff) return { entries, unpackedBytes: Number.POSITIVE_INFINITY };

  let at = directoryOffset;
  let unpackedBytes = 0;
  for (let i = 0; i < entries; i++) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== DIRECTORY_ENTRY) return null;
    const size = view.getUint32(at + 24, true);
    unpackedBytes += size === ZIP64_MARK ? Number.POSITIVE_INFINITY : size;
    at += 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return { entries, unpackedBytes };
}
