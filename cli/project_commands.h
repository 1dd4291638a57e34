#pragma once
// veltractl save-project, load-project and save-legacy: the project file and
// the legacy file through the same core code as the window's File menu. The
// tester's caches and GUIROW x GUICOL are what the window has after
// connecting: 1 x 1 for the single-board family, the expansion layout for the
// multi-board family.

#include <atomic>
#include <iosfwd>
#include <string>

#include "device/usb_channel.h"

namespace veltra::cli {

// The tester is connected (Reconnect found it). Each returns an exit status:
// 0 done; 2 the file cannot be read or names the other device type (nothing
// written to the tester); 3 the tester did not answer; 5 the file could not
// be written.
int runSaveProject(CUSBChannel& channel, const std::string& file, std::ostream& out,
                   std::ostream& err);
// A signal number in stopSignal (when given) ends a load between boards: 128 +
// the signal, with the line that names what reached the tester.
int runLoadProject(CUSBChannel& channel, const std::string& file, std::ostream& out,
                   std::ostream& err, const std::atomic<int>* stopSignal = nullptr);
int runSaveLegacy(CUSBChannel& channel, const std::string& file, std::ostream& out,
                  std::ostream& err);
// One of the three by its command name.
int runFileCommand(const std::string& name, CUSBChannel& channel, const std::string& file,
                   std::ostream& out, std::ostream& err,
                   const std::atomic<int>* stopSignal = nullptr);

}  // namespace veltra::cli
