// Release signatures made once with openssl, for tests of the real and the fake platform.
#pragma once
#include <string>
#include <string_view>

namespace vq::test {

inline std::string fromHexText(std::string_view h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += char(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
}

// The test key of the tree (launcher/keys/release-test.pub.pem).
inline std::string testReleaseKey() { return fromHexText(VQ_TEST_RELEASE_KEY); }

// Signatures of one release (the 70,000-byte PE file of update_test.cpp as 0.96.0 at
// https://feed.example/update/download/Velquora-0.96.0.exe),
// made with openssl dgst -sha256 -sign over the release text:
// by launcher/keys/release-test.key.pem for windows-x64,
inline const std::string kSigned = "MEUCICdFtenT39rtX7P6s59lqFuI0CzRo6qIuIF3RL0PF/wZAiEAkw7gy+OuAC5hRyqW5mU1Tzw7L+jooC+adrV2ycui4i4=";
// by another key for windows-x64,
inline const std::string kOtherKeySigned =
    "MEUCIAdO1L3OdAAvDd8AtMzgcJQ/PDzDP4+5Q/SjdfxqmkBOAiEAi/D8H7qKtYDBEgHrZSrt6J+erBBg5JE9bReSMn2BqXA=";
inline const std::string kOtherKey = fromHexText(
    "04cd6fc70ef98796ad5556e291f226c90fb4462246eeb3364bf982124106d4f8b1dac009d4a4fc606c7ec2eb8c8c9fff581c5106f695956aa4fe9ce1b7077cd0b0");
// by the test key for linux-x64,
inline const std::string kLinuxSigned =
    "MEUCIQCx1vGxqRHNzMQ9RE95lu77zzsmSnTeK0NA7wTeYPNr2QIgLU2XjCsJ0I3iOa5PVEaTEJRPcA/rkbMj4melouWcULk=";
// and by the test key for windows-x64 with the size 65535.
inline const std::string kSmallSigned =
    "MEQCICauAC3PQzGDBTvMkP8yMlpA7h0gN1cqkXhYJ+uzKG7VAiAxshaCOSX8fgcgwPu2FTtOnTmLKOoDCfQJIV0CD8dI3g==";

inline std::string signedReleaseText(const std::string& platform = "windows-x64", const std::string& size = "70000") {
    return "velquora-release-v1\n" + platform + "\n0.96.0\n" + size +
           "\n8e2734dc8b879434c68b2608ea58b8afb3967964eecacae3e85226b6da172f7a\n"
           "https://feed.example/update/download/Velquora-0.96.0.exe\n";
}

}  // namespace vq::test
