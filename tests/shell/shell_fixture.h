#pragma once
// Start-up of the whole program inside a test: a private copy of the demo
// database, the start-up arguments naming it, a fixed build stamp, the test
// seams on, every window created as at program start. Ending the program is
// only recorded (shell::programEnded()).

#include "common/testdb.h"
#include "data/data_module.h"
#include "platform/testing.h"
#include "shell/build_stamp.h"
#include "shell/forms.h"
#include "shell/program.h"

#include <QDir>
#include <memory>

namespace shelltest {

// The build stamp the tests run with.
constexpr shell::BuildStamp kStamp{20261212, 3600};

// Returns the database copy; the caller checks available() (MELVIX_REQUIRE_DB).
inline std::unique_ptr<TestDb> startProgram(const char *configName)
{
    auto db = std::make_unique<TestDb>();
    if (!db->available())
        return db;
    qputenv("MELVIX_CONFIG_DIR", QDir::tempPath().toUtf8() + "/" + configName);
    shell::setEndProgramHook([](int) {});
    shell::setStartupArguments({db->dsn()});
    shell::setCurrentBuildStamp(kStamp);
    platform::Seams::enable();
    shell::createForms();
    return db;
}

inline void stopProgram(std::unique_ptr<TestDb> &db)
{
    platform::Seams::disable();
    if (DataModule6)
        DataModule6->ADO_DB.close();
    db.reset();
}

} // namespace shelltest
