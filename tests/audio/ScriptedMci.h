// A scripted MCI device for tests of the player and of the host that drives it: it records every command with its
// device, flags, callback window and element, and answers as it is told.
#pragma once

#include "audio/Mci.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct Call {
    uint16_t Device;
    uint32_t Command;
    uint32_t Flags;
    uint32_t Item = 0; // the status item; 0 for other commands
    bool operator==(const Call& other) const {
        return Device == other.Device && Command == other.Command && Flags == other.Flags && Item == other.Item;
    }
};

inline void PrintTo(const Call& call, std::ostream* out) {
    *out << std::hex << "{device " << call.Device << ", command 0x" << call.Command << ", flags 0x" << call.Flags
         << ", item " << call.Item << "}" << std::dec;
}

// Answers every command with 0 unless an error is queued for it; an open answers NextDeviceId and a status the
// value set for its item. AfterCommand, when set, sees each command once it is answered, as the device would act
// on it (a test posts the notifications that MCI would post there).
class ScriptedMci : public IMci {
public:
    uint32_t SendCommand(uint16_t deviceId, uint32_t command, uint32_t flags, MciParams& params) override {
        Calls.push_back({deviceId, command, flags, command == kMciStatus ? params.StatusItem : 0});
        Callbacks.push_back(params.Callback);
        Elements.push_back(params.ElementName);
        uint32_t error = 0;
        std::deque<uint32_t>& queued = Errors[command];
        if (!queued.empty()) {
            error = queued.front();
            queued.pop_front();
        }
        if (error == 0 && command == kMciOpen)
            params.OpenedDeviceId = NextDeviceId;
        if (error == 0 && command == kMciStatus)
            params.StatusReturn = StatusValues[params.StatusItem];
        if (AfterCommand)
            AfterCommand(Calls.back(), params.Callback, error);
        return error;
    }

    bool GetErrorString(uint32_t error, std::string& text) override {
        ErrorTextsAsked.push_back(error);
        if (!ErrorText)
            return false;
        text = *ErrorText;
        return true;
    }

    size_t Count(uint32_t command) const {
        size_t count = 0;
        for (const Call& call : Calls)
            count += call.Command == command;
        return count;
    }

    std::vector<Call> Calls;
    std::vector<uintptr_t> Callbacks;
    std::vector<std::string> Elements;
    std::map<uint32_t, std::deque<uint32_t>> Errors;
    std::map<uint32_t, uint32_t> StatusValues;
    uint16_t NextDeviceId = 7;
    std::optional<std::string> ErrorText;
    std::vector<uint32_t> ErrorTextsAsked;
    std::function<void(const Call& call, uintptr_t callback, uint32_t error)> AfterCommand;
};
