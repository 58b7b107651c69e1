#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::testing {

// While it lives, the calling thread meets file permissions as every other
// user does, also when the tests run as root: the two capabilities that let
// root read, write and search where the mode forbids it are off. A folder
// without search permission then stops the thread as it stops a user. Only
// the effective set changes, so the capabilities come back at the end.
class FilePermissionsApply {
public:
    FilePermissionsApply()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~FilePermissionsApply()
    {
        if (changed_)
            (void)::syscall(SYS_capset, &header_, saved_);
    }
    FilePermissionsApply(const FilePermissionsApply&) = delete;
    FilePermissionsApply& operator=(const FilePermissionsApply&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool changed_ = false;
};

}  // namespace velmora::testing
