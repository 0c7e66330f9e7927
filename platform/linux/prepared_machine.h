// What a machine prepared for the step loop offers, read from the kernel's own texts: an isolated
// processor, and the real-time throttling turned off.
#pragma once

#include <string>

// The first processor of a list in the kernel's format ("3", "2-5", "1,3-4"); -1 for an empty
// list or any text that is not such a list whole.
int firstProcessorOf(const std::string& list);

// The isolated processor: the first of /sys/devices/system/cpu/isolated's list, else of the
// last isolcpus= or nohz_full= on the kernel command line (isolcpus= may start with flags such as
// "managed_irq,domain,"); -1 when neither names one.
int isolatedProcessorIn(const std::string& isolatedList, const std::string& commandLine);

// Whether /proc/sys/kernel/sched_rt_runtime_us's line says the throttling is off (-1).
bool throttlingOffIn(const std::string& runtimeSetting);
