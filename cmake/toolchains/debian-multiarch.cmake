# Linux on another CPU through Debian's multiarch: the cross compiler of the target's GNU triplet,
# the libraries of that architecture (installed as package:ARCH) and qemu-user to run the
# programs. Included by the per-architecture files, which set `triplet` and `qemu`.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# Libraries and CMake packages from /usr/lib/<triplet> only; programs (code generators, gzip)
# from the build machine.
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# There may be no binfmt_misc to start foreign programs: tests name the emulator. The target's
# own dynamic loader and libraries come from the multiarch folders.
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu})
