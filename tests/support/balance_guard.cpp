/*
 * Takes a snapshot of held resources as each test starts, takes another as it ends, and fails the
 * test with the differences. A static initializer hooks the guard into gtest, whose events then
 * drive it. The starting snapshot is the shared state: the start event and RebaseBalance both
 * overwrite it, and both the end event and BalanceReport measure against it.
 */
#include "balance_guard.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "dravik/framework/module_state.h"
#include "dravik/hostmedia/media_object.h"
#include "dravik/platform/runtime.h"

namespace dravik::testing {
namespace {

struct Snapshot {
  hostmedia::MediaBalance media;
  long moduleLocks = 0;
  bool dialogsClosed = true;
  platform::RuntimeBalance runtime;
};

Snapshot Take() {
  Snapshot s;
  s.media = hostmedia::CurrentMediaBalance();
  s.moduleLocks = ModuleLockCount();
  s.dialogsClosed = platform::DialogLayerCanUnload();
  s.runtime = platform::CurrentRuntimeBalance();
  return s;
}

// Any difference counts, a drop as well as a rise: 2 before and 1 after also gives a line.
void Compare(std::ostringstream& out, const char* what, std::size_t before, std::size_t after) {
  if (before != after) {
    out << "\n  " << what << ": " << before << " at the start, " << after << " at the end";
  }
}

class BalanceGuard final : public ::testing::EmptyTestEventListener {
 public:
  // A fresh start for each test keeps one test's leak from being charged to the next.
  void OnTestStart(const ::testing::TestInfo&) override { Rebase(); }

  // Runs after the fixture is destroyed, so members a fixture owns count as
  // released; before the result printer, so the verdict includes this.
  void OnTestEnd(const ::testing::TestInfo&) override {
    const std::string text = Report();
    if (!text.empty()) ADD_FAILURE() << "not everything taken during the test was given back:" << text;
  }

  // Leaves m_start alone, so a report asked for mid-test does not change the verdict at its end.
  std::string Report() const {
    const Snapshot end = Take();
    std::ostringstream out;
    for (const std::string& fault : hostmedia::MediaFaultsSince(m_start.media.faults)) {
      out << "\n  host media object " << fault;
    }
    // Only a rise is reported; the list is asked for without a starting point, so it isn't limited
    // to this test's objects.
    if (end.media.held > m_start.media.held) {
      for (const std::string& held : hostmedia::MediaObjectsHeld()) out << "\n  host media object " << held;
    }
    if (end.moduleLocks != m_start.moduleLocks) {
      out << "\n  module lock count: " << m_start.moduleLocks << " at the start, " << end.moduleLocks
          << " at the end (objects or locks of the module left)";
    }
    // A dialog already open at the start is not held against this test.
    if (m_start.dialogsClosed && !end.dialogsClosed) out << "\n  a dialog is still open";
    Compare(out, "task-allocator blocks", m_start.runtime.taskBlocks, end.runtime.taskBlocks);
    Compare(out, "system strings", m_start.runtime.systemStrings, end.runtime.systemStrings);
    Compare(out, "graphics objects", m_start.runtime.graphicsObjects, end.runtime.graphicsObjects);
    Compare(out, "picture objects", m_start.runtime.pictures, end.runtime.pictures);
    Compare(out, "memory streams", m_start.runtime.streams, end.runtime.streams);
    return out.str();
  }

  void Rebase() { m_start = Take(); }

 private:
  Snapshot m_start;
};

// Null until the initializer below runs; gtest owns the object once appended, so nothing here
// deletes it.
BalanceGuard* g_guard = nullptr;

// Installed before main runs, in every binary this object is linked into.
const bool g_installed = [] {
  hostmedia::RecordMediaFaults();  // each fault fails its test instead
  g_guard = new BalanceGuard();
  ::testing::UnitTest::GetInstance()->listeners().Append(g_guard);
  return true;
}();

}  // namespace

void RebaseBalance() {
  if (g_guard) g_guard->Rebase();
}

std::string BalanceReport() { return g_guard ? g_guard->Report() : std::string(); }

}  // namespace dravik::testing
