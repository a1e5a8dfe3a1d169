# The areas of src/, each a library of its own, in the order they build on one another; tests/
# mirrors them folder by folder.
set(VESK_AREAS base platform model store secrets console net known_hosts importer agent ssh tunnel
  session tui ui runner)
