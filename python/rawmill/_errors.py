"""The exception the library's result codes become."""


class Error(Exception):
    """A development, decoding or reading that the library refused or could not finish.

    ``code`` is the library's result code (for example ``0x400002C``) and ``name`` its short
    name (``"malformed container"``); ``str(error)`` says both and what they mean.
    """

    def __init__(self, message: str, code: int, name: str) -> None:
        super().__init__(message)
        self.code = code
        self.name = name

    def __reduce__(self):
        # Errors cross process boundaries (Dask workers) whole.
        return (type(self), (str(self), self.code, self.name))
