# arm64 Linux (64-bit ARM: Raspberry Pi OS 64-bit, ARM laptops and servers), Debian's arm64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triplet aarch64-linux-gnu)
set(qemu /usr/bin/qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
