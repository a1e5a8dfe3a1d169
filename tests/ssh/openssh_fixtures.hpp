#pragma once

#include <string>
#include <string_view>

#include "base/base64.hpp"

// What OpenSSH 9.2p1 made of three public keys, pinned so that the tests compare with OpenSSH
// where it is not installed (Windows): the keys' fingerprints (`ssh-keygen -lf`) and a known_hosts
// file hashed by `ssh-keygen -H`. Only public keys; their private halves were thrown away.
namespace vesk::test::openssh {

struct Key {
  const char* public_line;  // "TYPE BASE64"
  const char* fingerprint;

  // The key's wire encoding.
  std::string Blob() const {
    const std::string_view line = public_line;
    return Base64Decode(line.substr(line.find(' ') + 1)).value();
  }
};
inline constexpr Key kEd25519{
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOD+N4Zw6hcvVtDZwuOq83P/zZs6ctLxPLZIfQQJ1uDw",
    "SHA256:ytdb8oBvcZPs1VwwZEuHiMK37ZE/bu3W9gElnJuy2lM"};
inline constexpr Key kEcdsa{
    "ecdsa-sha2-nistp256 "
    "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBKPTDAg7vSyQlFkInJSWGzkFOz4nx2Vr6g+x+"
    "70SP5l"
    "buMnSU2f5vMGixHIGR1WV7LxuNBl+fmX4HBG+eEzF4/8=",
    "SHA256:7N2xr8j63wvGO8MtKiK4EKbmOCCWpuICEAr5sMD/YGA"};
inline constexpr Key kRsa{
    "ssh-rsa "
    "AAAAB3NzaC1yc2EAAAADAQABAAABAQCUOyJdULNlEV+UR6hsOwKVvBCheG3Yf26eqiyNB+"
    "TXnQ92OReHnR4K6husIDg5F2l"
    "xxgKOAutp4MN1j5Az9Grrp7m4TXZrFhni6hCEqWITVVNZZRI9k6BYmjkASWiHmvHlpK0ISBwoLhjyMO8yOrTV/"
    "W+YgDs+ix8"
    "ivtDzirctTVrRvUsb/jKqZx/"
    "AIWYZExUM3mQflYNHODoWCnqnnqdBDKTnRGK4KX68iW0aNh16rGLyCIMI0PLBBN+6qamQoxiT"
    "Me2rknF2pecu1RB7HqNIudXZtx3P4XdiheIrsbxHJWe3i86uWUkvkSlwYs06YRTAd9shVMCScqRVWokATvNl",
    "SHA256:W3IRcqSpFSkCuow+OdK5Igsvu1bZKLHq9yAHL/fswYY"};

// "web01 <kEd25519>" and "[web01]:2222 <kEcdsa>", hashed.
inline constexpr const char* kHashedKnownHosts =
    "|1|hm5+ZjXr52+QJBwqsdHlcgjt9oo=|y3F2wj9pfYPZxRQlgHmphW+ArCs= "
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOD+N4Zw6hcvVtDZwuOq83P/zZs6ctLxPLZIfQQJ1uDw\n"
    "|1|Z+hpDl+j19u3NU4xxn63XNgYQmU=|eU/jVL6AHe4Bj8OBf4l8beRUf4M= ecdsa-sha2-nistp256 "
    "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBKPTDAg7vSyQlFkInJSWGzkFOz4nx2Vr6g+x+"
    "70SP5l"
    "buMnSU2f5vMGixHIGR1WV7LxuNBl+fmX4HBG+eEzF4/8=\n";

}  // namespace vesk::test::openssh
