/*
 * Builds property list text in memory, so code that reads disk listings can be tested without
 * running diskutil. One function wraps a body in the XML header and footer, and the other passes
 * it a fixed listing.
 */
#pragma once

#include <QByteArray>

namespace tsvo::testing {

// A property list document around `body`, as macOS tools print one.
inline QByteArray plist_document(const char* body)
{
    // The body goes in as it is, without escaping, so it must already be well-formed XML. The
    // header literal ends in a newline, which puts the body on a line of its own.
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
)") + body + "\n</plist>\n";
}

// A trimmed `diskutil list -plist` output: the internal disk0 whose second
// partition does not say whether it is internal, an external disk4 that
// never says, a raw identifier, and entries that must be passed over.
inline QByteArray saved_disk_list()
{
    // The entries to pass over differ in kind: a partition with an empty identifier, plain strings
    // where a dictionary belongs, and the Card Reader, a disk without an identifier whose
    // partition disk9s1 does have one. disk0s2 lacks both Internal and VolumeName, so its reader
    // must cope with either missing. Neither disk4 nor its partition has an Internal key. Tests
    // may depend on these exact values and gaps, so keep them when extending the list.
    return plist_document(R"(<dict>
  <key>AllDisks</key>
  <array><string>disk0</string><string>disk0s1</string></array>
  <key>AllDisksAndPartitions</key>
  <array>
    <dict>
      <key>Content</key><string>GUID_partition_scheme</string>
      <key>DeviceIdentifier</key><string>disk0</string>
      <key>Internal</key><true/>
      <key>OSInternal</key><false/>
      <key>Partitions</key>
      <array>
        <dict>
          <key>Content</key><string>EFI</string>
          <key>DeviceIdentifier</key><string>disk0s1</string>
          <key>Internal</key><true/>
          <key>Size</key><integer>524288000</integer>
          <key>VolumeName</key><string>EFI</string>
        </dict>
        <dict>
          <key>Content</key><string>Apple_APFS</string>
          <key>DeviceIdentifier</key><string>disk0s2</string>
          <key>Size</key><integer>499582287872</integer>
        </dict>
        <dict>
          <key>DeviceIdentifier</key><string></string>
          <key>Size</key><integer>1</integer>
        </dict>
        <string>not a partition</string>
      </array>
      <key>Size</key><integer>500107862016</integer>
    </dict>
    <string>junk</string>
    <dict>
      <key>Content</key><string>FDisk_partition_scheme</string>
      <key>MediaName</key><string>Card Reader</string>
      <key>Partitions</key>
      <array>
        <dict>
          <key>DeviceIdentifier</key><string>disk9s1</string>
          <key>Size</key><integer>1</integer>
        </dict>
      </array>
    </dict>
    <dict>
      <key>Content</key><string>FDisk_partition_scheme</string>
      <key>DeviceIdentifier</key><string>disk4</string>
      <key>MediaName</key><string>SanDisk Extreme</string>
      <key>Partitions</key>
      <array>
        <dict>
          <key>Content</key><string>Windows_FAT_32</string>
          <key>DeviceIdentifier</key><string>disk4s1</string>
          <key>MountPoint</key><string>/Volumes/Untitled</string>
          <key>Size</key><integer>31914983424</integer>
          <key>VolumeName</key><string>Untitled</string>
        </dict>
      </array>
      <key>Size</key><integer>31914983936</integer>
    </dict>
    <dict>
      <key>DeviceIdentifier</key><string>rdisk7</string>
    </dict>
  </array>
  <key>VolumesFromDisks</key>
  <array><string>Untitled</string></array>
</dict>)");
}

} // namespace tsvo::testing
