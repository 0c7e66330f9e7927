// The kernel's processor lists and the throttling setting, read strictly: a text that is not what
// the kernel writes names no processor and leaves the throttling on.
#include "platform/linux/prepared_machine.h"

#include <sstream>

namespace {

// Beyond any machine's processor count: a longer number is no processor.
constexpr long largestProcessor = 1 << 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A processor number at `at`, moved past it; -1 for none or one too large.
long numberAt(const std::string& text, std::size_t& at)
{
    if (at >= text.size() || !isDigit(text[at])) return -1;
    long value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > largestProcessor) return -1;
    }
    return value;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

int firstProcessorOf(const std::string& text)
{
    const std::string list = trimmed(text);
    if (list.empty()) return -1;
    long first = -1;
    std::size_t at = 0;
    for (;;) {
        const long low = numberAt(list, at);
        if (low < 0) return -1;
        if (at < list.size() && list[at] == '-') {
            ++at;
            const long high = numberAt(list, at);
            if (high < low) return -1;
        }
        if (first < 0) first = low;
        if (at == list.size()) return static_cast<int>(first);
        if (list[at] != ',') return -1;
        ++at;
    }
}

int isolatedProcessorIn(const std::string& isolatedList, const std::string& commandLine)
{
    const int isolated = firstProcessorOf(isolatedList);
    if (isolated >= 0) return isolated;
    int named = -1;
    std::istringstream words(commandLine);
    for (std::string word; words >> word;) {
        for (const std::string key : {"isolcpus=", "nohz_full="}) {
            if (word.rfind(key, 0) != 0) continue;
            std::string list = word.substr(key.size());
            // Flags ("managed_irq,domain,") come before the processors.
            const std::size_t digit = list.find_first_of("0123456789");
            if (digit != std::string::npos && (digit == 0 || list[digit - 1] == ','))
                named = firstProcessorOf(list.substr(digit));
        }
    }
    return named;
}

bool throttlingOffIn(const std::string& runtimeSetting) { return trimmed(runtimeSetting) == "-1"; }
