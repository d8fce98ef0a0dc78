# armhf Linux (32-bit ARMv7 with hardware floating point: Raspberry Pi OS 32-bit), Debian's armhf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(triplet arm-linux-gnueabihf)
set(qemu /usr/bin/qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
