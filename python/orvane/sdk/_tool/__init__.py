"""The command-line tool behind ``python -m orvane.sdk``.

``cli`` reads the command line and turns failures into exit statuses;
``common`` holds what the device commands share (addresses, credentials,
waiting); each command is a module of its own (``fleet``, ``info``,
``snapshot``, ``record``, ``ptz``, ``view``), written as a plain use of
:mod:`orvane.sdk.client`. ``liveview`` is the web server of ``view`` and
``static/`` its page."""
