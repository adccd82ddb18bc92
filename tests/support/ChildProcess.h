#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

// Helpers for the programs tests start: none may outlive a test that crashes, and each is asked to end before
// it is killed.
namespace ChildProcess {

// The child gets SIGTERM when the test process dies.
inline void endWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks a running child to end (SIGTERM) and kills it after `waitMilliseconds`; true when it ended on request.
inline bool end(QProcess& process, int waitMilliseconds)
{
    process.terminate();
    if (!process.waitForFinished(waitMilliseconds)) {
        process.kill();
        process.waitForFinished(waitMilliseconds);
        return false;
    }
    return true;
}

} // namespace ChildProcess
