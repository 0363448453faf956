#pragma once

namespace quorvik {

// Work the pipeline starts and may end before it finishes (it is destroyed with a retry
// under way). Whoever runs the job holds it by a shared pointer across its suspensions;
// each of its steps stops at its next resumption once the job was aborted, touching
// nothing of the pipeline, which may be gone by then. One flag guards every step.
class AbortableJob {
public:
    void abort() { m_aborted = true; }
    bool isAborted() const { return m_aborted; }

protected:
    AbortableJob() = default;
    ~AbortableJob() = default;
    AbortableJob(const AbortableJob&) = delete;
    AbortableJob& operator=(const AbortableJob&) = delete;

private:
    bool m_aborted = false;
};

} // namespace quorvik
